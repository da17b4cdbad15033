// The collection run (login, download of "/config.xml" into today's run folder, counts)
// and the save-all pass (login, "saveall"). Both run in the calling thread and talk to
// the window only through RunUi, so a run works the same with or without a display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/http.h"
#include "core/nodes.h"

namespace gleanix {

// What a run shows: log lines, and a progress value after each node.
class RunUi {
 public:
  virtual ~RunUi() = default;
  // Appends UTF-8 text (with its own line ends) to the log at once.
  virtual void Log(std::string_view text) = 0;
  // Opens the progress display.
  virtual void Begin() {}
  // Moves the progress to value (0..100); false when the user cancelled.
  virtual bool Step(int value) { return true; }
  // The pass is over; finished is true when it was not cancelled.
  virtual void Finish(bool finished) {}
  // Hides the progress display.
  virtual void End() {}
  // Failure lines of the save-all pass (NotOkLine).
  virtual void Out(std::string_view text) { Log(text); }
};

struct RunCounts {
  int32_t total = 0;    // nodes tried
  int32_t success = 0;  // configurations received and kept
};

struct CollectionOrder {
  GroupList groups;
  int32_t keptCount = 2;
  RunCounts* counts = nullptr;
  bool saveRepeats = false;
  std::string saveFolder;                 // UTF-8; empty = program folder
  std::filesystem::path programFolder;
  std::string dateText;                   // run folder name; empty = today
};

struct RunResult {
  bool started = false;                   // the archive was ready and nodes were polled
  bool cancelled = false;
  std::filesystem::path runFolder;        // empty when the run did not start
};

// Log texts of the run.
namespace msg {
inline constexpr std::string_view kGroup = "Группа ";
inline constexpr std::string_view kUnreachable = "Блок недоступен\n\n";
inline constexpr std::string_view kLoginRefused = "Авторизация не пройдена\n\n";
inline constexpr std::string_view kBadAddress = "Неверный адрес блока\n\n";
inline constexpr std::string_view kLoginOk = "Авторизация прошла успешно\n";
inline constexpr std::string_view kNoOutputFile = "Не получилось создать файл вывода!\n";
inline constexpr std::string_view kOutputFile = "Файл вывода создан\n";
inline constexpr std::string_view kDownloadFailed = "Не удалось получить конфигурацию\n";
inline constexpr std::string_view kTooLarge =
    "Не удалось получить конфигурацию: ответ больше 16 МиБ, загрузка прервана\n";
inline constexpr std::string_view kWriteFailed = "Не удалось записать файл конфигурации (нет места на диске?)\n";
inline constexpr std::string_view kCountsFailed = "Не удалось записать файл nodes.txt\n";
inline constexpr std::string_view kNotFound = "Конфигурация не найдена!\n";
inline constexpr std::string_view kReceived = "Конфигурация получена успешно\n";
inline constexpr std::string_view kNoRun = "Опрос не проводился\n";
}  // namespace msg

// A downloaded configuration shorter than this is an error or login page.
inline constexpr long long kMinConfigSize = 500;

// One collection run over the order's groups.
RunResult CollectAll(RunUi& ui, const CollectionOrder& order);

// One node of a run: true when its configuration was received and kept.
bool CollectNode(RunUi& ui, HttpClient& client, bool saveRepeats, const NodeParams& node,
                 const std::filesystem::path& runFolder);

// One save-all pass; false when the HTTP client could not be made.
bool SaveAllNodes(RunUi& ui, const GroupList& groups);

// A failure line of the save-all pass: "Not OK: <name> (<address>) — <why>\n".
std::string NotOkLine(const NodeParams& node, std::string_view why);

// One node of the save-all pass: true when the login and the command were transferred;
// a failure prints its NotOkLine.
bool SaveNode(RunUi& ui, HttpClient& client, const NodeParams& node);

// "Успешно опрошено <success> из <total> узлов"
std::string ResultText(const RunCounts& c);

}  // namespace gleanix
