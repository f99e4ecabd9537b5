#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// Writes the fuzzer's bytes to a file in a private temporary folder, for readers that take a path.
class FuzzFile
{
public:
    explicit FuzzFile(const char* name) : path_(dir_.filePath(QString::fromLatin1(name))) {}
    const QString& write(const uint8_t* data, size_t size)
    {
        QFile file(path_);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char*>(data), qint64(size));
        return path_;
    }
    QString dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString path_;
};
