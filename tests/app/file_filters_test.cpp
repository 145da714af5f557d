// The Open and Save dialogs' filters, word for word as users know them:
// made from the format table, they must still read as they always have.
#include "app/core/file_filters.h"

#include <gtest/gtest.h>

namespace mevix {
namespace {

TEST(FileFilters, OpenListsEveryFormatReadAndSaveEveryFormatWritten) {
    const QStringList open = {
        "All models (*.mevix *.MEVIX *.wrl *.WRL *.obj *.OBJ *.stl *.STL *.ply *.PLY *.gltf "
        "*.GLTF *.glb *.GLB *.fbx *.FBX *.dae *.DAE *.off *.OFF *.3ds *.3DS)",
        "Mevix file (.mevix) (*.mevix *.MEVIX)",
        "VRML 2.0 file (.wrl) (*.wrl *.WRL)",
        "Wavefront file (.obj) (*.obj *.OBJ)",
        "StereoLitho file (.stl) (*.stl *.STL)",
        "PLY file (.ply) (*.ply *.PLY)",
        "glTF file (.gltf;.glb) (*.gltf *.GLTF *.glb *.GLB)",
        "FBX file (.fbx) (*.fbx *.FBX)",
        "COLLADA file (.dae) (*.dae *.DAE)",
        "OFF file (.off) (*.off *.OFF)",
        "3D Studio file (.3ds) (*.3ds *.3DS)",
        "All files (*)",
    };
    EXPECT_EQ(OpenFilters(), open) << OpenFilters().join('\n').toStdString();
    // The first formats' extensions are lower or upper case only, and named
    // so; the others in any case, and given both patterns.
    const QStringList save = {
        "All models (.mevix;.wrl;.obj;.stl;.glb;.ply) (*.mevix *.wrl *.obj *.stl *.glb *.ply "
        "*.MEVIX *.WRL *.OBJ *.STL *.GLB *.PLY)",
        "Mevix file (.mevix) (*.mevix)",
        "VRML 2.0 file (.wrl) (*.wrl)",
        "Wavefront file (.obj) (*.obj)",
        "StereoLitho file (.stl) (*.stl)",
        "glTF binary file (.glb) (*.glb *.GLB)",
        "PLY file (.ply) (*.ply *.PLY)",
    };
    EXPECT_EQ(SaveFilters(), save) << SaveFilters().join('\n').toStdString();
}

}  // namespace
}  // namespace mevix
