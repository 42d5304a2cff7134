// Arbitrary bytes as the body of the update server's answer to a version or
// pack question. The decoded answer must be valid UTF-8 of bounded size made
// from the first kMaxAnswerBytes only; read as a version it must be a
// number; read as a pack answer, whatever the server says, a pack the
// release lists at another checksum is never left as current, and one at
// the listed checksum is never fetched.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "core/locale/Utf8.h"
#include "core/protocol/ServerQuestions.h"
#include "core/update/ReleaseDecisions.h"

namespace {

using namespace launcher;
using fuzz::Check;

void CheckDecoded(const std::string& body, const std::string& answer) {
    Check(SanitizeUtf8(answer) == answer, "the decoded answer is no valid UTF-8");
    // Every UTF-16 unit gives at most three bytes of UTF-8.
    Check(answer.size() <= kMaxAnswerBytes / 2 * 3, "the decoded answer outgrew the answer limit");
    if (body.size() > kMaxAnswerBytes) {
        Check(DecodeServerAnswer(body.substr(0, kMaxAnswerBytes)) == answer, "bytes past the limit were read");
    }
}

void CheckVersion(const std::string& body, const std::string& answer) {
    static_cast<void>(ParseVersionAnswer(answer));
    static_cast<void>(ParseVersionAnswer(body));
    std::int32_t number = 0;
    std::memcpy(&number, body.data(), std::min(body.size(), sizeof number));
    // The number ends at the line break, whatever follows.
    Check(ParseVersionAnswer(" " + std::to_string(number) + "\r" + answer) == number,
          "a number the server wrote reads as another");
}

void CheckPackDecisions(const std::string& answer) {
    const LauncherSettings settings;
    const PackAnswer said = ClassifyPackAnswer(answer, settings);
    for (std::optional<bool> atNewest :
         {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
        const PackRoute route = DecidePack(said, atNewest).route;
        if (atNewest == false) {
            Check(route != PackRoute::kCurrent && route != PackRoute::kNoVerdict,
                  "an answer kept a pack behind the release");
        }
        if (atNewest == true) {
            Check(route != PackRoute::kOutdated && route != PackRoute::kWhole,
                  "an answer fetched a pack the release lists as it is");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(fuzz::AsText(data, size));
    const std::string answer = DecodeServerAnswer(body);
    CheckDecoded(body, answer);
    CheckVersion(body, answer);
    CheckPackDecisions(answer);
    CheckPackDecisions(body);
    return 0;
}
