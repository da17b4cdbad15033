// The daily task "Get Configuration" that starts the collector with "start_task".
// TaskScheduler hides where tasks live; the systemd backend keeps a user service and
// timer pair and drives them with "systemctl --user".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace gleanix {

inline constexpr std::string_view kTaskName = "Get Configuration";
inline constexpr std::string_view kTaskAuthor = "QUIRN";
inline constexpr std::string_view kTaskArgument = "start_task";
inline constexpr std::string_view kTaskFailed = "Task creation failed!\n";

// Set in the task's environment: the start boundary (YYYY-MM-DDTHH:MM:SS) and the days
// interval. The timer fires every day at the start time; a start on a day that is not a
// multiple of the interval after the start boundary's day collects nothing.
inline constexpr const char* kEnvTaskStart = "GLEANIX_TASK_START";
inline constexpr const char* kEnvTaskDays = "GLEANIX_TASK_DAYS";

class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;
  // Deletes any task of the name, then registers it daily at startTime (HH:MM:SS) from
  // today on, every days days. Failure marks go to out; nothing on success. Returns why
  // no task was registered, for the user (UTF-8), or empty on success.
  virtual std::string Register(const std::string& startTime, int32_t days, std::ostream& out) = 0;
  // Deletes the task; a missing task is no error.
  virtual void Remove(std::ostream& out) = 0;
  // True when the task is registered under its exact name.
  virtual bool Exists() = 0;
};

class SystemdTaskScheduler final : public TaskScheduler {
 public:
  struct Options {
    std::filesystem::path executable;  // empty: the running executable
    std::filesystem::path unitFolder;  // empty: $XDG_CONFIG_HOME or ~/.config, + systemd/user
    std::string systemctl = "systemctl";
    std::string today;                 // YYYY-MM-DD; empty: today's local date
  };
  SystemdTaskScheduler() = default;
  explicit SystemdTaskScheduler(Options o) : opts_(std::move(o)) {}

  std::string Register(const std::string& startTime, int32_t days, std::ostream& out) override;
  void Remove(std::ostream& out) override;
  bool Exists() override;

  static constexpr std::string_view kUnitBase = "gleanix-get-configuration";
  std::optional<std::filesystem::path> UnitFolder() const;
  std::filesystem::path ServicePath() const;
  std::filesystem::path TimerPath() const;

  // The unit files' texts.
  std::string ServiceText(const std::string& startBoundary, int32_t days) const;
  std::string TimerText(const std::string& startTime) const;

 private:
  bool Systemctl(std::initializer_list<std::string> args, bool* started = nullptr, std::string* output = nullptr) const;
  std::filesystem::path Executable() const;
  Options opts_;
};

// The scheduler the program uses (systemd backend unless a test sets another).
TaskScheduler& DefaultScheduler();
void SetDefaultScheduler(TaskScheduler* s);

std::string RegisterDailyTask(const std::string& startTime, int32_t days, std::ostream& out);

// Why a registration failed, for the log and the message the user closes.
namespace task_msg {
inline constexpr std::string_view kNoManager =
    "Автоматический запуск не установлен: у пользователя не работает менеджер служб "
    "(systemctl --user). Войдите в графический сеанс рабочего стола или включите "
    "постоянный запуск служб пользователя командой «loginctl enable-linger ";
inline constexpr std::string_view kNoSystemctl =
    "Автоматический запуск не установлен: программа systemctl не найдена.";
inline constexpr std::string_view kNoHome = "Автоматический запуск не установлен: не задана папка пользователя (HOME).";
inline constexpr std::string_view kBadInterval =
    "Автоматический запуск не установлен: интервал должен быть от 1 дня.";
inline constexpr std::string_view kRefused = "Автоматический запуск не установлен: менеджер служб отказал: ";
inline constexpr std::string_view kNoFiles = "Автоматический запуск не установлен: не удалось записать файлы задачи в ";
}  // namespace task_msg

// The text of kNoManager completed with the user's name.
std::string NoManagerText();
void RemoveDailyTask(std::ostream& out);
bool DailyTaskExists();

// "HH:MM:SS" with hours 00..23, minutes and seconds 00..59.
bool IsValidTaskTime(std::string_view t);

// Whether a start on today (YYYY-MM-DD) falls on the task's interval, from the start
// boundary (YYYY-MM-DDTHH:MM:SS or YYYY-MM-DD) and the days interval; unreadable values
// allow the start.
bool TaskDueOn(std::string_view today, std::string_view startBoundary, std::string_view days);

// Systemd quoting of one word: "..." with \\, \" and %% (and $$ when forExec).
std::string SystemdQuote(std::string_view word, bool forExec);

}  // namespace gleanix
