// Installing a pass: unpack the archives, rebuild the outdated packs from
// their deltas beside the old ones, then move every new pack into place.

#include <thread>

#include "core/patch/archive/ZipExtraction.h"
#include "core/patch/vcdiff/PatchFile.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/update/UpdateThread.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

int Percent(std::int64_t done, std::int64_t total) {
    return total == 0 ? 0 : static_cast<int>(done * 100 / total);
}

}  // namespace

void CUpdateThread::ExtractUpdate() {
    TRACE_FUNCTION();
    extractTotal_ = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    auto patchArchive = [this](const std::string& name) { return InTemp(name + "." + ChecksumText(name) + settings_.ZipExt); };
    auto wholeArchive = [this](const std::string& name) { return InTemp(name + settings_.ZipExt); };

    for (const std::string& name : outdated_) {
        extractTotal_ += GetZippedSize(patchArchive(name));
        if (CurrentState() == UPDATE_CANCELED) return;
    }
    for (const std::string& name : corrupted_) {
        extractTotal_ += GetZippedSize(wholeArchive(name));
        if (CurrentState() == UPDATE_CANCELED) return;
    }
    extractDone_ = 0;
    auto progress = [this](std::uint32_t bytes, bool&) {
        extractDone_ += bytes;
        SetState(PATCH_EXTRACTING, Percent(extractDone_, extractTotal_));
    };
    for (const std::string& name : outdated_) {
        ExtractZip(patchArchive(name), TempFolder(), progress);
        if (CurrentState() == UPDATE_CANCELED) return;
    }
    for (const std::string& name : corrupted_) {
        ExtractZip(wholeArchive(name), TempFolder(), progress);
        if (CurrentState() == UPDATE_CANCELED) return;
    }
    ThrowIfCanceled();
}

void CUpdateThread::InstallUpdate() {
    TRACE_FUNCTION();
    appliedSoFar_ = 0;
    auto progress = [this](std::uint32_t bytes, bool&) {
        appliedSoFar_ += bytes;
        SetState(PATCH_INSTALLING, Percent(appliedSoFar_, extractTotal_));
    };
    for (const std::string& name : outdated_) {
        fs::path delta = InTemp(name + "." + ChecksumText(name) + settings_.PatchExt);
        if (!platform::Exists(delta)) RaiseError("FILEACCESS_ERROR_MSG", 1475);
        PatchFile(PackFile(name), delta, InTemp(name + settings_.PatchedExt), progress);
    }
}

void CUpdateThread::FinalizeUpdate() {
    TRACE_FUNCTION();
    if (!platform::IsFolder(PackFolder()) && !platform::CreateOneFolder(PackFolder())) {
        RaiseError("FILEACCESS_ERROR_MSG", 1491);
    }
    for (const std::string& name : outdated_) {
        if (!platform::ReplaceFileDurably(InTemp(name + settings_.PatchedExt), PackFile(name))) {
            RaiseError("FILEACCESS_ERROR_MSG", 1499);
        }
    }
    for (const std::string& name : corrupted_) {
        if (!platform::ReplaceFileDurably(InTemp(name + settings_.PatchedExt), PackFile(name))) {
            RaiseError("FILEACCESS_ERROR_MSG", 1510);
        }
    }
}

void CUpdateThread::ExtractResources() {
    TRACE_FUNCTION();
    fs::path pack = PackFile(settings_.ResourcesPack);
    resourcesTotal_ = GetZippedSize(pack);
    resourcesDone_ = 0;
    auto progress = [this](std::uint32_t bytes, bool&) {
        resourcesDone_ += bytes;
        SetState(RESOURCES_EXTRACTING, Percent(resourcesDone_, resourcesTotal_));
    };
    // Only the resources folder: a resource pack is no way round the
    // signature the client executable and the launcher must carry.
    ExtractZip(pack, workingFolder_, progress, OnlyBelow(settings_.PackFolder + "res/"));
    ThrowIfCanceled();
}

}  // namespace launcher
