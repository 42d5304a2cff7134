/*
 * Fills the news folder of a publication so that each requested language ends up with a page.
 * WriteNewsPages drives the rest in a fixed order: files of other types left from before go first,
 * the studio's files are copied over what remains, and a built-in page is generated only where a
 * language still has none. Files left out or removed are reported through the log and the run goes
 * on; a folder or file that cannot be created, copied, removed or written ends it with
 * PublishError.
 */
#include "NewsPages.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "Publisher.h"
#include "core/release/SignedNews.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher::publish {
namespace fs = std::filesystem;

namespace {

// The texts go into the page unescaped, so they must stay free of characters that HTML treats as
// markup.
struct NewsWords {
    const char* title;
    const char* headline;
    const char* body;
    const char* server;
};

// Only the exact code "ru" selects Russian; every other code, "ru-RU" included, gets the English
// words.
NewsWords WordsFor(const std::string& languageCode) {
    if (languageCode == "ru") {
        return {"Новости Varnel", "Вышло новое обновление игры",
                "Лаунчер уже загружает его. Как только полоса заполнится, нажмите «Играть».", "Сервер"};
    }
    return {"Varnel news", "A new game update is out",
            "The launcher is bringing your game up to date. Press Play once the bar is full.", "Server"};
}

// One pass over the source, so the ampersands it adds are not escaped again: a<b becomes a&lt;b.
// Quotes are covered because the language code lands inside an attribute. Bytes of UTF-8 letters
// pass through unchanged.
std::string EscapeHtml(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A dusk over hills, drawn inline so that the page needs no second request.
// The sun's disc is one flat colour (#E8B04A) that screenshot checks look for.
const char* const kBanner =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"660\" height=\"150\" viewBox=\"0 0 660 150\""
    " role=\"img\" aria-hidden=\"true\">"
    "<defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
    "<stop offset=\"0\" stop-color=\"#1B2A4A\"/><stop offset=\"1\" stop-color=\"#7A4A5A\"/>"
    "</linearGradient></defs>"
    "<rect width=\"660\" height=\"150\" fill=\"url(#sky)\"/>"
    "<circle id=\"sun\" cx=\"470\" cy=\"78\" r=\"40\" fill=\"#E8B04A\"/>"
    "<path d=\"M0 120 L90 70 L170 110 L260 55 L360 115 L450 80 L540 118 L660 68 L660 150 L0 150 Z\""
    " fill=\"#24303F\"/>"
    "<path d=\"M0 140 L120 105 L230 135 L340 100 L470 138 L580 110 L660 130 L660 150 L0 150 Z\""
    " fill=\"#11161E\"/>"
    "</svg>";

// Shared by the messages for new and for kept files. The test itself is NewsContentType, so a
// change of the accepted types must be repeated in this text.
const char* const kNewsTypes = "only .html pages and png, jpg, jpeg, gif, svg and webp pictures are published";

// Why a file of the studio's folder is not published; empty when it is.
std::string ReasonToLeaveOut(const fs::directory_entry& entry) {
    // With an error code the status calls return false instead of throwing, so an entry that
    // cannot be examined is left out as not a plain file. is_regular_file follows links, hence the
    // separate test for them.
    TRACE_FUNCTION();
    std::error_code ec;
    // Only plain files directly in the folder: the server serves news/ flat,
    // and a link could pull in a file from anywhere.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) return "not a plain file";
    const std::string name = entry.path().filename().string();
    // IsNewsFileName refuses a leading dot too; testing it here first gives the log the more exact
    // reason.
    if (name.empty() || name[0] == '.') return "a hidden file";
    if (!IsNewsFileName(name)) return kNewsTypes;
    // The signed release lists each file by its address.
    const bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
        // A name such as "my page.html" is left out, while "my-page.html" passes.
        return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
    });
    if (!plain) return "a name of other characters than letters, digits and -._~";
    return {};
}

void CopyStudioNews(const fs::path& from, const fs::path& to, const std::function<void(const std::string&)>& log) {
    TRACE_FUNCTION();
    std::error_code ec;
    if (!fs::is_directory(from, ec)) throw PublishError("--news " + from.string() + " is not a folder");
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        const std::string name = entry.path().filename().string();
        if (const std::string reason = ReasonToLeaveOut(entry); !reason.empty()) {
            log("news: not publishing " + entry.path().string() + ": " + reason);
            continue;
        }
        // A page kept from the live publication may be a hard link to it:
        // replace the name, never write into the file.
        fs::remove(to / name, ec);
        // Without an overwrite option copy_file fails when the target exists. A failed removal
        // therefore needs no check of its own: it comes out as a copy error here.
        fs::copy_file(entry.path(), to / name, ec);
        if (ec) throw PublishError("cannot copy " + entry.path().string() + ": " + ec.message());
    }
    // A folder that cannot be opened gives the loop no entries and leaves its error in `ec`, which
    // tells it apart from an empty folder.
    if (ec) throw PublishError("cannot list " + from.string() + ": " + ec.message());
}

// An earlier publication may have served whatever lay in the studio's folder.
void RemoveKeptStrays(const fs::path& folder, const std::function<void(const std::string&)>& log) {
    TRACE_FUNCTION();
    std::error_code ec;
    // Collected first and removed afterwards, because it is unspecified whether a directory
    // iterator notices entries deleted while it runs.
    std::vector<fs::path> strays;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (!IsNewsFileName(entry.path().filename().string())) strays.push_back(entry.path());
    }
    for (const fs::path& stray : strays) {
        // remove_all rather than remove, since a stray may be a folder with content.
        fs::remove_all(stray, ec);
        if (ec) throw PublishError("cannot remove " + stray.string() + ": " + ec.message());
        log("news: no longer publishing " + stray.filename().string() + " of the previous publication: " + kNewsTypes);
    }
}

}  // namespace

// Judges the name alone and never opens the file. The dot test keeps out ".html", which is nothing
// but an ending.
bool IsNewsFileName(const std::string& name) {
    TRACE_FUNCTION();
    // What the launcher's news view takes.
    return !name.empty() && name[0] != '.' && NewsContentType(name).has_value();
}

std::string NewsPagePath(const std::string& languageCode) {
    return std::string(kNewsFolderName) + "/" + languageCode + ".html";
}

// The strings passed in are escaped, the built-in words and the banner are not. The style hides
// overflow, so content longer than the view is cut off without a scroll bar.
std::string DefaultNewsPage(const std::string& languageCode, const std::string& serverName) {
    TRACE_FUNCTION();
    const NewsWords words = WordsFor(languageCode);
    return "<!DOCTYPE html>\n<html lang=\"" + EscapeHtml(languageCode) +
           "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + words.title +
           "</title>\n"
           "<style>\n"
           "html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }\n"
           "body { color: #D8D8D8; font: 14px/1.45 Arial, Helvetica, sans-serif; }\n"
           "main { padding: 18px 24px; }\n"
           "svg { display: block; border-radius: 4px; }\n"
           "h1 { margin: 16px 0 4px; font-size: 20px; color: #FFFFFF; }\n"
           "p { margin: 4px 0; }\n"
           ".server { color: #8A8A8A; font-size: 12px; }\n"
           "</style>\n</head>\n"
           "<body oncontextmenu=\"return false\">\n<main>\n" +
           kBanner + "\n<h1 id=\"news_title\">" + words.headline + "</h1>\n<p>" + words.body +
           "</p>\n<p class=\"server\">" + words.server + ": " + EscapeHtml(serverName) +
           "</p>\n</main>\n</body>\n</html>\n";
}

void WriteNewsPages(const fs::path& publication, const std::optional<fs::path>& studioNews,
                    const std::vector<std::string>& languageCodes, const std::string& serverName,
                    const std::function<void(const std::string&)>& log) {
    TRACE_FUNCTION();
    const fs::path folder = publication / kNewsFolderName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw PublishError("cannot create " + folder.string() + ": " + ec.message());
    // Runs before the copying, so it only meets what an earlier publication left, and its log
    // lines speak of that alone.
    RemoveKeptStrays(folder, log);
    if (studioNews) CopyStudioNews(*studioNews, folder, log);
    for (const std::string& code : languageCodes) {
        const fs::path page = publication / NewsPagePath(code);
        // Whatever page is there by now wins, the studio's or a kept one. A built-in page kept
        // from an earlier publication therefore still shows the server name it was made with.
        if (fs::exists(page, ec)) continue;
        if (!platform::WriteFileAtomically(page, DefaultNewsPage(code, serverName))) {
            throw PublishError("cannot write " + page.string());
        }
    }
}

}  // namespace launcher::publish
