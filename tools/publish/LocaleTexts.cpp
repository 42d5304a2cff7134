/*
 * Holds the launcher's texts in one table, each row a key followed by its English and its Russian
 * wording. Callers get a reference to the whole table and find their rows themselves.
 */
#include "LocaleTexts.h"

#include "core/trace/CallTrace.h"

namespace launcher::publish {

// The table is built on the first call and shared by later ones; C++ makes that first construction
// happen once even when threads race for it.
const std::vector<LocaleText>& PublishedTexts() {
    TRACE_FUNCTION();
    // In the texts \\n is a backslash and the letter n, two characters and not a line break, so
    // both languages must spell it that way. %i and %% are printf notation, where 42 in "%i%%"
    // reads "42%"; a translation has to keep the same placeholders as the English text. " MB"
    // begins with a space while "MB/s" does not, and the Russian units follow suit. Neighbouring
    // literals without a comma join into one text, so a comma lost between two columns would merge
    // them.
    static const std::vector<LocaleText> texts = {
        {"Play", "Play", "Играть"},
        {"CheckUpdate", "Check update", "Проверить обновление"},
        {"Server", "Server", "Сервер"},
        {"Language", "Language", "Язык"},
        {"SaveDownloadReport", "Save download report", "Сохранять отчёт о загрузке"},
        {"Error", "Error", "Ошибка"},
        {"Exit", "Exit", "Выход"},
        {"Retry", "Retry", "Повторить"},
        {"OK", "OK", "ОК"},
        {"MegaByte", " MB", " МБ"},
        {"MegaBytePerSecond", "MB/s", "МБ/с"},
        {"UpdateServerCurrentlyUnavailable", "Update server currently unavailable",
         "Сервер обновлений сейчас недоступен"},
        {"CANCEL_QUESTION_MSG",
         "Do you really want to stop the update?\\nYou can continue the update after downloader reboot.",
         "Вы действительно хотите остановить обновление?\\nОбновление продолжится при следующем запуске."},
        {"Yes", "Yes", "Да"},
        {"No", "No", "Нет"},
        {"Settings", "Settings", "Настройки"},
        {"Minimise", "Minimise", "Свернуть"},
        {"Close", "Close", "Закрыть"},
        {"ClientFailedAtStart", "The game client ended right after its start (exit code %i).",
         "Игровой клиент завершился сразу после запуска (код выхода %i)."},
        {"LAUNCHER_CHECKING_STATUS", "Checking version of launcher...", "Проверка версии лаунчера..."},
        {"CLIENT_CHECKING_STATUS", "Checking version of client: %i%%", "Проверка версии клиента: %i%%"},
        {"TORRENT_DOWNLOADING_STATUS", "Downloading torrent-files...", "Загрузка торрент-файлов..."},
        {"PATCH_DOWNLOADING_STATUS", "Downloading patch for client: %i%%", "Загрузка обновления клиента: %i%%"},
        {"PATCH_EXTRACTING_STATUS", "Extracting patch for client: %i%%", "Распаковка обновления клиента: %i%%"},
        {"PATCH_INSTALLING_STATUS", "Installing patch for client: %i%%", "Установка обновления клиента: %i%%"},
        {"RESOURCES_EXTRACTING_STATUS", "Extracting client's resources: %i%%", "Распаковка ресурсов клиента: %i%%"},
        {"UPDATE_COMPLETED_STATUS", "Everything is ready to enter the zone!", "Всё готово для входа в зону!"},
        {"UPDATE_FAILED_STATUS", "An error occurred during the update!", "Во время обновления произошла ошибка!"},
        {"INTERNET_ERROR_MSG",
         "(001) An error has occured during the connection to the update server\\nCheck your internet connection, "
         "proxy-server and firewall settings.",
         "(001) Не удалось соединиться с сервером обновлений\\nПроверьте подключение к интернету, настройки "
         "прокси-сервера и брандмауэра."},
        {"LAUNCHER_TOO_OLD_MSG",
         "(012) This update needs a newer launcher.\\nDownload the newest launcher from the game's site and install "
         "it over this one.",
         "(012) Для этого обновления нужен более новый лаунчер.\\nСкачайте последний лаунчер с сайта игры и "
         "установите его поверх этого."},
    };
    // The reference stays valid until the program ends its static objects, so callers need no
    // copy.
    return texts;
}

}  // namespace launcher::publish
