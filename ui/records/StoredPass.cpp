/*
 * Loads a stored pass's two side files into a private engine created on first use. left() and
 * right() expose that engine's profile lists, or a shared empty list before any read.
 */
#include "ui/records/StoredPass.h"

#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "records/Log.h"

#include <QFileInfo>

namespace ui {

StoredPassReader::StoredPassReader() = default;
StoredPassReader::~StoredPassReader() = default;

bool StoredPassReader::read(const QString& passFile)
{
    // The engine is created on the first read only, then reused for every later pass.
    if (!engine_)
        engine_ = std::make_unique<engine::Kestran>();
    // Both lists are cleared before the existence check, so a missing pass leaves both sides empty
    // rather than showing the previous pass.
    engine_->LeftProfiles().clear();
    engine_->RightProfiles().clear();
    if (passFile.isEmpty() || !QFileInfo::exists(passFile)) {
        qCInfo(lcRecords) << "stored pass not found:" << passFile;
        return false;
    }
    const QString prefix = engine::PassPrefixFromPath(passFile);
    // Each side is read on its own; a side that fails is only logged, and the result stays true.
    for (const char* side : {"0.rec", "1.rec"}) {
        if (!engine_->ReadSideFile(prefix + QLatin1String(side)))
            qCInfo(lcRecords) << "stored pass side not readable:" << prefix + QLatin1String(side);
    }
    return true;
}

const engine::ProfileList& StoredPassReader::left() const
{
    // A function-local static empty list lets a reference be returned before the engine exists.
    static const engine::ProfileList none;
    return engine_ ? engine_->LeftProfiles() : none;
}

const engine::ProfileList& StoredPassReader::right() const
{
    static const engine::ProfileList none;
    return engine_ ? engine_->RightProfiles() : none;
}

} // namespace ui
