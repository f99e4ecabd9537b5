#pragma once

#include "workflow/Peripherals.h"

#include <QString>

#include <functional>

namespace ui {

// The result file "TestResult.flag" for the control host in command-file mode, written into the
// command folder (V1.0/CommandNetFilePath, read at every write) under a temporary name and renamed
// (remote::WriteResultFile). A failure is logged with its reason; the measuring cycle tells the
// operator.
class HostResultFile final : public workflow::ResultFile
{
public:
    using FolderSource = std::function<QString()>;

    HostResultFile();
    explicit HostResultFile(FolderSource commandFolder);

    bool write(const workflow::OutlineResult& result) override;

private:
    FolderSource commandFolder_;
};

} // namespace ui
