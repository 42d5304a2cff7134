/*
 * Writes the player's choices as a small XML file in the pack folder, which load_settings merges
 * over the server's file. The values come from one settings snapshot, except the language, which
 * the localizer supplies. The text is complete in memory before the disk is touched.
 */
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "core/settings/SettingsFileNames.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

std::string PlayerSettingsXml(const LauncherSettings& values, const std::string& currentLanguage) {
    TRACE_FUNCTION();
    boost::property_tree::ptree tree;
    tree.put("VarnelOnline.LauncherSettings.CurrentUpdateUrl", values.currentUpdateUrl);
    // Merging replaces only the keys a file has, so leaving the element out lets the language
    // known before the load stand.
    if (!currentLanguage.empty()) {
        tree.put("VarnelOnline.LauncherSettings.CurrentLanguage", currentLanguage);
    }
    // ApplyPlayerChoices compares with exactly "true"; another spelling would read back as false.
    tree.put("VarnelOnline.LauncherSettings.SaveDownloadReport",
             std::string(values.SaveDownloadReport ? "true" : "false"));
    std::ostringstream text;
    boost::property_tree::write_xml(text, tree,
                                    boost::property_tree::xml_writer_make_settings<std::string>(' ', 2, "utf-8"));
    return text.str();
}

}  // namespace

void save_settings() {
    TRACE_FUNCTION();
    try {
        const LauncherSettings values = SettingsSnapshot();
        const std::string text = PlayerSettingsXml(values, CLocalizer::instance().getCurrentLanguage());
        // load_settings joins the same parts to find the file, so both places must change
        // together.
        const auto packFolder = platform::JoinSetting(values.programFolder, values.PackFolder);
        if (!platform::Exists(packFolder)) {
            platform::CreateOneFolder(packFolder);
        }
        // Written beside and renamed over: a full disk or a crash mid-write
        // leaves the player's previous choices whole.
        platform::WriteFileAtomically(
            platform::JoinSetting(values.programFolder, values.PackFolder, kUserSettingsFileName), text);
    } catch (const std::exception&) {
        // Saving is best effort; the player's choices are asked again next time.
    }
}

}  // namespace launcher
