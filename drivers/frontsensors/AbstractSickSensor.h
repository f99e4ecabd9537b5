#pragma once

#include <QObject>
#include <QString>

namespace pacpus {

// A SICK scanner driven through socket notifications in its owner's thread. It needs no thread of
// its own: all its work happens in the event loop of the thread it lives in.
class AbstractSickSensor : public QObject
{
    Q_OBJECT
public:
    explicit AbstractSickSensor(QString name, QObject* parent = nullptr);
    ~AbstractSickSensor() override;

    const QString& name() const { return name_; }

    // Connects and configures the scanner / unsubscribes and disconnects.
    virtual void startSensor() = 0;
    virtual void stopSensor() = 0;

protected:
    QString name_;
};

} // namespace pacpus
