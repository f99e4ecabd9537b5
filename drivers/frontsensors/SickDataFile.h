#pragma once

#include <QFile>
#include <QString>

#include <string_view>

namespace pacpus {

// The data file of received scans (records of SickDataRecord, appended). The scanner streams for
// as long as the station runs, so the file is bounded: a record that would take it past the limit
// first renames it to the same name with ".1" appended (replacing the older one) and starts a new
// file. At most twice the limit lies on disk, and no record is split between the two files.
//
// Threads: used by its sensor's thread only.
class SickDataFile
{
public:
    static constexpr qint64 kDefaultLimitBytes = qint64(128) * 1024 * 1024;

    explicit SickDataFile(QString path, qint64 limitBytes = kDefaultLimitBytes);

    // Opens the file for appending, creating it. False with the reason when it cannot be opened.
    bool open(QString* error);
    bool isOpen() const { return file_.isOpen(); }
    // Appends one record and pushes it to the file. False when the file could not be written or
    // renewed; it is then closed.
    bool append(std::string_view record, QString* error);
    void close();

    void setLimit(qint64 bytes) { limit_ = bytes; }
    QString path() const { return file_.fileName(); }
    QString previousPath() const { return file_.fileName() + QStringLiteral(".1"); }

private:
    bool rotate(QString* error);

    QFile file_;
    qint64 limit_;
};

} // namespace pacpus
