// The exchange between the window and an import program started from the
// Open dialog or a batch: the program converts the file named in the
// settings (kImportFileKey) into a .mevix file in the user's private import
// folder and then notifies the window over a local socket whose name the
// window keeps in the settings too (kExchangeServerKey). The notification carries a data
// word (0 for a conversion the window should open) and the path of the file
// written. Nothing is written beside the file the user chose: opening a
// model must never replace a file of the same name there.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QObject>
#include <QString>

#include <sys/types.h>

class QLocalServer;
class QSettings;

namespace mevix {

// The settings the window and the import program share: the file to
// convert, and the name the window's server listens under.
inline constexpr char kImportFileKey[] = "Processes/ImpFile";
inline constexpr char kExchangeServerKey[] = "Processes/Mevix";

// One notification on the wire: the data word and the path's length as
// little-endian 32-bit numbers, then the path in UTF-8.
QByteArray EncodeNotification(quint32 dataWord, const QString& converted);
// Takes one whole notification off the front of buffer; false while it is
// incomplete. A length past kMaxNotification marks the stream as garbage:
// *bad is set and the caller drops the connection.
bool DecodeNotification(QByteArray& buffer, quint32* dataWord, QString* converted, bool* bad);
inline constexpr int kMaxNotification = 65536;

// What the window knows of the import it started and what it does when a
// notification arrives; no window needed.
class ImportExchange {
public:
    // An import was started for this file (its path, or only its name);
    // the exchange name is its name part.
    void begin(const QString& source) {
        source_ = source;
        name_ = QFileInfo(source).fileName();
        pending_ = true;
    }
    void clear() { pending_ = false; }
    bool pending() const { return pending_; }
    const QString& exchangeName() const { return name_; }
    // The file the user chose: the document the result stands for.
    const QString& source() const { return source_; }

    // The converted file to open for a notification, or an empty string
    // when it is not acted on: outside a batch only while an import is
    // pending and with data word 0, and always only when it names exactly
    // resultPath(folder, window, exchangeName()). The path comes from
    // another process and is not trusted: any other file, wherever it is,
    // is refused, and a notification for an import the user has since
    // replaced by another choice is ignored, the newer one staying pending.
    QString receive(quint32 dataWord, const QString& converted, bool batchRunning,
                    const QString& folder, const QString& window);

    // The converted file's name for an exchange name: cut at its last dot,
    // ".mevix" appended.
    static QString resultName(const QString& exchangeName);
    // Where the import program writes the result for the window listening
    // under `window`: in the import folder, named after the window so that
    // two windows importing files of the same name keep apart.
    static QString resultPath(const QString& folder, const QString& window,
                              const QString& exchangeName);

private:
    QString source_;
    QString name_;
    bool pending_ = false;
};

// The user's private import folder (see UserImportFolder), made when
// missing; empty with the reason in *why when it cannot be used.
QString ImportResultFolder(QString* why);

// The window's end of the exchange: a local server that accepts only the
// user's own connections (the socket is private to the user, and a peer of
// another user is refused by its credentials) and reports each notification.
class NotificationServer : public QObject {
    Q_OBJECT
public:
    explicit NotificationServer(QObject* parent = nullptr);
    // Listens under a name private to this process, in the folder
    // ExchangeSocketFolder gives; false with the reason in *why when it
    // cannot.
    bool listen(QString* why = nullptr);
    // The full name an import program connects to.
    QString serverName() const;

signals:
    void notified(quint32 dataWord, const QString& converted);

private:
    void accept();
    QLocalServer* server_;
};

// The folder the window's socket is made in: $XDG_RUNTIME_DIR when it is a
// folder of the user's alone, else the user's private import folder (see
// ImportResultFolder; never a shared temporary folder itself). Empty with
// the reason in *why when neither can be used.
QString ExchangeSocketFolder(QString* why);

// Starts the window's server and keeps its name in the settings for the
// import programs. When it cannot listen, no name is kept (an old one is
// removed, so no program is sent to a socket someone else now holds) and
// the text to show the user is returned; "" when it listens.
QString PublishServerName(NotificationServer& server, QSettings& settings);

// Whether the other end of a connected local socket runs as `user`; false
// with the reason in *why otherwise.
bool PeerIsUser(int socket, uid_t user, QString* why);

// The import program's end: sends one notification to the server and waits
// until it is delivered. False when no window listens under that name, or
// when the one that listens is not the user's own (why then says so).
bool SendNotification(const QString& serverName, quint32 dataWord, const QString& converted,
                      int timeoutMs = 5000, QString* why = nullptr);

}  // namespace mevix
