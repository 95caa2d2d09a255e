// One connection to the history file, for the thread that opens it (a
// QSqlDatabase connection belongs to its thread). The writer's connection
// makes the file and its tables, and sets aside a file that is damaged or not
// this program's; a reader's connection only reads.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace history {

class Database {
public:
    enum class Mode { Write, Read };

    Database(const QString &path, Mode mode);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool isOpen() const { return open_; }
    // Why it is not open, or what was done to open it (a file set aside).
    QString problem() const { return problem_; }
    QSqlDatabase handle() const { return QSqlDatabase::database(name_, false); }

private:
    bool openWriter(const QString &path);
    bool openReader(const QString &path);
    bool connect(const QString &path, const QString &options);
    void disconnect();

    QString name_;
    bool open_ = false;
    QString problem_;
};

// The file's own mark, so that a foreign SQLite file is never written into.
inline constexpr int kApplicationId = 0x4e4c5653; // "NLVS"
inline constexpr int kSchemaVersion = 1;

// Renames the file (and its write-ahead log and shared-memory index) to
// PATH.damaged, or PATH.damaged-2, -3 ... when that is taken, so that an
// earlier one is never overwritten. The new name, or empty when it failed.
QString setAside(const QString &path);

} // namespace history
