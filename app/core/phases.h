// The life of one loaded model in the window (loaded, reduction started,
// weights initialised, triangles removed, stopped, finished) as plain state:
// the command state table every phase change rewrites, its three radio
// groups, the percentages and the texts the frame shows. The window only
// copies this to its actions and controls, so a test drives it without one.
#pragma once

#include <cstdint>
#include <string>

namespace mevix {

enum class ReductionPhase : uint32_t {
    kEmpty,
    kLoaded,
    kInitializing,
    kReducing,
    kStopping,
    kFinished
};

// Slots of the command state table.
enum CommandSlot : uint32_t {
    kSlotOpen = 0,
    kSlotSave = 1,  // Save As and Save Selected
    kSlotOriginal = 4,
    kSlotReduced = 5,
    kSlotVertices = 7,  // the five display modes, 7..11
    kSlotTextures = 11,
    kSlotAxes = 12,
    kSlotZoom = 13,
    kSlotStart = 15,
    kSlotProgress = 16,
    kSlotStop = 17,
    kSlotFirstRatio = 18,  // 10 %, 20 %, ... 70 %, 75 %, ... 95 %: 18..29
    kSlotLastRatio = 29,
    kSlotRatioText = 30,  // checked: a reduced level may be shown
    kSlotSpin = 31,
    kSlotCount = 33,
};
inline constexpr uint32_t kNoCommandSlot = kSlotCount;  // a radio group without a selection

struct CommandState {
    bool enabled = false;
    bool checked = false;
};

struct RadioGroup {
    uint32_t first, count, selected;
};

// The percentage a ratio slot shows, and the slot of a percentage (kNoCommandSlot
// for one no slot shows).
uint32_t RatioOfSlot(uint32_t slot);
uint32_t SlotOfRatio(uint32_t percent);

// A count with a comma between every three digits: 1234567 is "1,234,567".
std::string FormatCount(uint64_t n);

class ReductionPhases {
public:
    ReductionPhases() { ResetToEmpty(); }

    CommandState states[kSlotCount];
    RadioGroup modelChoice{kSlotOriginal, 2, kSlotOriginal};
    RadioGroup displayMode{kSlotVertices, 5, kSlotTextures};
    RadioGroup ratio{kSlotFirstRatio, 12, kNoCommandSlot};

    ReductionPhase phase = ReductionPhase::kEmpty;
    uint32_t preparePercent = 0;
    uint32_t achievedPercent = 0;
    uint32_t displayedRatio = 0;
    bool running = false;    // a reduction was started for this load
    uint64_t triangles = 0;  // of the model loaded
    bool reducedTextPending = false, achievedTextPending = false;
    bool recentFilesEnabled = true;
    uint32_t spinMaximum = 0;
    uint32_t titlePercent = 0;  // the last percentage reported, shown in the title

    // The transitions. Each rewrites slots as the phase requires.
    void ResetToEmpty();
    // A model with this many triangles was loaded. Without a triangle there
    // is nothing to reduce: Start stays disabled (a run would only report
    // "0 % achieved").
    void EnterLoaded(uint64_t triangles);
    // False when a reduction was started for this load already, or the
    // model has no triangle.
    bool Start();
    // The whole percentage of points scored.
    void PrepareProgress(uint32_t percent);
    void ReduceStarted();
    // The whole percentage of removed triangles reached; true when a ratio
    // slot became enabled by it.
    bool ReduceProgress(uint32_t achieved);
    // True when a running reduction was asked to stop.
    bool Stop();
    void ReductionEnded();

    // Radio groups: the slot selected and the checked flags of the group.
    void Select(RadioGroup& group, uint32_t slot);
    // A ratio chosen (command or spin): false when it is the one shown. The
    // model choice moves to "reduced".
    bool ChooseRatio(uint32_t percent);

    // The texts of the window. The part after the document is the product
    // name, or what a batch shows there.
    std::string Title(const std::string& document, const std::string& trailer = "Mevix") const;
    // Pane 0's phase text ("" for the idle prompt) and whether it shows.
    const char* PhaseText() const;

private:
    void Enable(uint32_t first, uint32_t last, bool enabled);
};

inline constexpr char kIdleText[] = "For Help, press F1";
inline constexpr char kInitializeText[] = "Initialize weights...";
inline constexpr char kReducingText[] = "Reducing model complexity...";

}  // namespace mevix
