#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A temporary folder that also becomes the working directory while it lives (the station reads its
// INI file and writes its passes relative to the working directory).
class WorkingDir
{
public:
    WorkingDir();
    ~WorkingDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& content) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

void WriteFile(const QString& path, const QByteArray& content);

} // namespace testsupport
