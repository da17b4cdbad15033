// Journals that cannot be written: the main window says so in its status bar for as
// long as lines are held back, with one message per outage, shown after the write that
// found it.
#include <fstream>

#include "gui_support.h"
#include "journals.h"
#include "session_state.h"
#include "station_settings.h"

using namespace gui_test;

namespace {
int WarningsShown(const ScriptedUi& ui) {
  int n = 0;
  for (const std::string& m : ui.messages) n += m.rfind("Журналы не записываются", 0) == 0 ? 1 : 0;
  return n;
}
}  // namespace

TEST_F(MainWindowTest, JournalsThatCannotBeWrittenWarnOnceAndInTheStatusBar) {
  CLOSING = false;  // an earlier window of this program may have closed
  const std::string old_folder = CFG_LOG_FOLDER;
  const bool old_save = CFG_SAVEALERT;
  CFG_SAVEALERT = true;
  std::ofstream(dir / "plain").put('x');
  CFG_LOG_FOLDER = (dir / "plain").string() + "/";  // the log folder cannot be made
  journals::Journals& j = f->journals();

  EXPECT_FALSE(j.LOG_Write_ALR_RAW("t", "Авария", "G", "a", "N", "-", "1"));
  EXPECT_EQ(WarningsShown(ui), 0) << "not inside the write";
  pump(100);
  EXPECT_EQ(WarningsShown(ui), 1);
  EXPECT_FALSE(j.LOG_Write_ALR_RAW("t", "Авария", "G", "a", "N", "-", "2"));
  f->TimerRefreshTimer();
  pump(100);
  EXPECT_EQ(WarningsShown(ui), 1) << "one message per outage";
  EXPECT_EQ(U(f->GetStatusBar()->GetStatusText(3)).rfind("Журналы не записываются (аварий)", 0), 0u)
      << U(f->GetStatusBar()->GetStatusText(3));

  // Writable again: the tick writes the held-back lines and the warning goes.
  CFG_LOG_FOLDER = dir.string() + "/";
  f->TimerRefreshTimer();
  pump(100);
  EXPECT_FALSE(j.Failing());
  EXPECT_EQ(j.pending(journals::JournalKind::Alarm).lines(), 0u);
  EXPECT_EQ(U(f->GetStatusBar()->GetStatusText(3)).find("Журналы не записываются"), std::string::npos);

  // A later outage gets its own message.
  CFG_LOG_FOLDER = (dir / "plain").string() + "/";
  EXPECT_FALSE(j.LOG_Write_ALR_RAW("t", "Авария", "G", "a", "N", "-", "3"));
  pump(100);
  EXPECT_EQ(WarningsShown(ui), 2);
  CFG_LOG_FOLDER = dir.string() + "/";
  EXPECT_TRUE(j.RetryPending());
  CFG_LOG_FOLDER = old_folder;
  CFG_SAVEALERT = old_save;
}
