// Every window and dialog of the station opened as the user opens it, under a window
// manager (layout_main.cpp): each must show all its controls inside its client
// area, with no label cut and no spin button lost, whatever the fonts; the questions
// show their Russian buttons. A picture of each window is kept beside the test.
#include <wx/msgdlg.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include "add_form.h"
#include "alert_dialog.h"
#include "board_catalogue.h"
#include "board_config_window.h"
#include "config_form.h"
#include "filter_form.h"
#include "filter_poll_form.h"
#include "ip_form.h"
#include "layout_check.h"
#include "login.h"
#include "login_form.h"
#include "mib_dict.h"
#include "node_window.h"

namespace gui_test {
namespace {

std::string Lines(const std::vector<std::string>& v) {
  std::ostringstream out;
  for (const std::string& s : v) out << "\n  " << s;
  return out.str();
}

// Ticks a check box as a click does.
void Tick(wxCheckBox* box) {
  box->SetValue(true);
  wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
  e.SetEventObject(box);
  e.SetInt(1);
  box->ProcessWindowEvent(e);
}

class LayoutTest : public SettingsWindowBase {
 protected:
  // The window's layout is sound; its picture is kept as name.png.
  static void ExpectSound(wxTopLevelWindow& w, const std::string& name) {
    w.Raise();
    Settle(w);
    const std::vector<std::string> faults = LayoutFaults(w);
    if (!faults.empty()) ADD_FAILURE() << name << ":" << Lines(faults);
    const std::string cmd =
        "import -window root '" + std::string(OW_TEST_ARTEFACTS) + "/layout_" + name + ".png' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::cerr << "no screenshot (import missing)\n";
  }
  void Menu(const char* menu, const char* item) {
    const int id = f->Menu->FindMenuItem(W(menu), W(item));
    ASSERT_NE(id, wxNOT_FOUND) << item;
    wxCommandEvent e(wxEVT_MENU, id);
    f->ProcessWindowEvent(e);
    pump(50);
  }
};

TEST_F(LayoutTest, MainWindowWithTheSearchHintInView) {
  f->Raise();
  ExpectSound(*f, "main");
  EXPECT_EQ(U(f->Search->GetValue()), "Поиск...");  // though the field may have the focus
  // Every status field holds its text whole (the last one beside the size grip), the
  // user's name included.
  wxStatusBar* bar = f->GetStatusBar();
  ASSERT_NE(bar, nullptr);
  wxClientDC dc(bar);
  dc.SetFont(bar->GetFont());
  for (int i = 0; i < bar->GetFieldsCount(); ++i) {
    wxRect r;
    ASSERT_TRUE(bar->GetFieldRect(i, r));
    int room = r.width - 4;
    if (i == bar->GetFieldsCount() - 1) room -= bar->GetSize().y;
    EXPECT_LE(dc.GetTextExtent(bar->GetStatusText(i)).x, room) << "field " << i << ": " << U(bar->GetStatusText(i));
  }
}

TEST_F(LayoutTest, LoginFormShowsItsWholeError) {
  TLoginForm form(f);
  form.FormShow();
  form.Show();
  form.Login_msg(LOGIN_FAIL_TEXT);
  ExpectSound(form, "login_error");
  EXPECT_EQ(U(form.LabMSG->GetLabel()), LOGIN_FAIL_TEXT);
}

TEST_F(LayoutTest, UserDialogShowsEachErrorOnALineOfItsOwn) {
  TUserAdd d(f);
  d.FormShow();
  d.Show();
  ExpectSound(d, "user");
  d.Login->SetValue("admin");  // taken, and no password
  EXPECT_FALSE(d.OKBtnClick());
  EXPECT_EQ(U(d.Error->GetLabel()), "Не указан пароль!\nПользователь с таким именем уже существует!");
  ExpectSound(d, "user_errors");
  d.Login->Clear();
  EXPECT_FALSE(d.OKBtnClick());
  EXPECT_EQ(U(d.Error->GetLabel()), "Введите данные!");
  ExpectSound(d, "user_error");
}

TEST_F(LayoutTest, SettingsDialogEveryPageAndEnlargedFontSamples) {
  int shown = 0;
  ui.modal = [&](wxDialog& d) {
    auto& form = dynamic_cast<TConfigForm&>(d);
    ++shown;
    for (size_t i = 0; i < form.Pages->GetPageCount(); ++i) {
      form.Pages->SetSelection(i);
      ExpectSound(form, "settings_" + std::to_string(i));
    }
    Tick(form.CheckChange);
    form.Pages->SetSelection(0);
    ExpectSound(form, "settings_0_filter");
    return wxID_CANCEL;
  };
  Menu("Параметры мониторинга", "Настройки программы");
  // The samples take the chosen fonts, however large.
  for (int i = 0; i < 3; ++i) {
    FONTS[std::size_t(i)].Size = 26;
    FONTS[std::size_t(i)].Style = fsBold;
  }
  ui.modal = [&](wxDialog& d) {
    auto& form = dynamic_cast<TConfigForm&>(d);
    ++shown;
    form.Pages->SetSelection(3);
    ExpectSound(form, "settings_large_fonts");
    return wxID_CANCEL;
  };
  Menu("Параметры мониторинга", "Настройки программы");
  EXPECT_EQ(shown, 2);
}

TEST_F(LayoutTest, NodeDialogForEveryKindWithItsOptions) {
  MainTreeClick({TreeRefKind::Group, 0, 0});
  int shown = 0;
  ui.modal = [&](wxDialog& d) {
    auto& form = dynamic_cast<TAddForm&>(d);
    ++shown;
    ExpectSound(form, "node_first");
    for (unsigned i = 0; i < form.TypeRad->GetCount(); ++i) {
      form.TypeRad->SetSelection(int(i));
      form.TypeRadChange();
      ExpectSound(form, "node_kind_" + std::to_string(i));
      if (form.DatName->IsShown()) {
        Tick(form.DatName);
        ExpectSound(form, "node_kind_" + std::to_string(i) + "_names");
      }
    }
    form.ButShowPicPanel->SetValue(true);
    form.Layout2();
    ExpectSound(form, "node_icon");
    return wxID_CANCEL;
  };
  f->ButAddThrClick(200, 220);
  EXPECT_EQ(shown, 1);
}

// The node dialog first opened from the scan window's "+", for a found address.
TEST_F(LayoutTest, NodeDialogFromTheScanWindow) {
  int nodes = 0;
  ui.modal = [&](wxDialog& d) {
    if (auto* scan = dynamic_cast<TIPForm*>(&d)) {
      scan->BlockList->Append("10.0.0.77");
      scan->BlockList->SetSelection(0);
      scan->GrBox->SetSelection(2);
      scan->GrBoxSelect();
      scan->AddBtnClick();
      return wxID_CANCEL;
    }
    ++nodes;
    ExpectSound(dynamic_cast<wxTopLevelWindow&>(d), "node_from_scan");
    return wxID_CANCEL;
  };
  f->ButFindClick();
  EXPECT_EQ(nodes, 1);
}

TEST_F(LayoutTest, SensorNamesDialogShowsWholeNames) {
  EDIT_INDEX = 0;
  TDatForm d(f);
  d.FormShow();
  d.Show();
  ExpectSound(d, "sensor_names");
  // The names' column holds its longest name, and the grid its columns.
  wxClientDC dc(d.Grid->GetGridWindow());
  dc.SetFont(d.Grid->GetDefaultCellFont());
  int columns = 0;
  for (int c = 0; c < d.Grid->GetNumberCols(); ++c) {
    columns += d.Grid->GetColSize(c);
    for (int r = 0; r < d.Grid->GetNumberRows(); ++r) {
      const wxSize text = dc.GetTextExtent(d.Grid->GetCellValue(r, c));
      EXPECT_LE(text.x, d.Grid->GetColSize(c)) << U(d.Grid->GetCellValue(r, c));
    }
  }
  EXPECT_LE(columns, d.Grid->GetClientSize().x);
}

TEST_F(LayoutTest, ScanWindowAndAboutAndFilters) {
  int shown = 0;
  ui.modal = [&](wxDialog& d) {
    ++shown;
    ExpectSound(d, "modal_" + std::to_string(shown));
    return wxID_CANCEL;
  };
  Menu("Параметры мониторинга", "Поиск KT71-DSL-3U устройств в сети\tCtrl+F");
  Menu("?", "О программе...");
  EXPECT_EQ(shown, 2);
  TFilterForm filter(f);
  filter.FormShow();
  filter.Show();
  ExpectSound(filter, "filter");
  TFFilterPoll poll(f);
  poll.FormShow();
  poll.Show();
  ExpectSound(poll, "filter_poll");
}

TEST_F(LayoutTest, BoardConfigurationWindow) {
  T3UDev& d = DEVS[1];
  TSLOTS& s = d.Slots[5];
  s.BrdKind = BRD_FW12;
  s.Present = true;
  s.Variant = 1;
  s.Name = SLOT_GET_BRDNAME(BRD_FW12);
  d.Thr.LoggedIn = true;
  int shown = 0;
  TFZU zu(f);
  ui.modal = [&](wxDialog& dlg) {
    ++shown;
    ExpectSound(dlg, "board_config");
    return wxID_CLOSE;
  };
  zu.Open(1, 5);
  EXPECT_EQ(shown, 1);
}

TEST_F(LayoutTest, TablesAndJournalViews) {
  Menu("Параметры мониторинга", "Просмотр параметров устройств\tCtrl+C");
  ASSERT_NE(f->views().stat(), nullptr);
  ExpectSound(*f->views().stat(), "stat");
  f->views().ShowAlarmLog();
  ASSERT_NE(f->views().alarm_log(), nullptr);
  ExpectSound(*f->views().alarm_log(), "alarm_log");
  int shown = 0;
  ui.modal = [&](wxDialog& d) {
    ++shown;
    ExpectSound(d, "action_log");
    return wxID_CANCEL;
  };
  f->views().ShowActionLog();
  EXPECT_EQ(shown, 1);
}

TEST_F(LayoutTest, WaitWindow) {
  TFormWait w(f);
  w.BeginLoad();
  w.Wait_msg("Чтение групп (область)");
  ExpectSound(w, "wait");
  w.EndLoad();
}

// The node window of a chassis with two boards, first of a node without alarms (its
// alarm list hidden), then of one with two alarms (the list shown in the same window),
// then with the alarms only.
TEST_F(LayoutTest, NodeWindowWithAndWithoutAlarms) {
  RegisterBoardDecoders();
  T3UDev& quiet = DEVS[8];
  Board(quiet, 8, 3, BRD_VQ48);
  T3UDev& d = ChassisWithTwoBoards();
  d.Alarms.push_back({45000.6, 0, "Напряжение отсутствует на вводе питания", 1, ".4.3.11.0"});
  std::string name;
  int shown = 0;
  ui.modal = [&](wxDialog& dlg) {
    ++shown;
    ExpectSound(dlg, name);
    return wxID_CANCEL;
  };
  TFDEVpars& w = f->NodeWindow();
  name = "node_window_no_alarms";
  CUR_DEV = 8;
  w.Open(8, 0);
  name = "node_window_alarms";
  CUR_DEV = 1;
  w.Open(1, 0);
  name = "node_window_alarms_only";
  CFG_NO_PARAMS = true;
  w.Open(1, 0);
  CFG_NO_PARAMS = false;
  EXPECT_EQ(shown, 3);
}

// An alarm pop-up as it opens, and once further alarms of its node are appended.
TEST_F(LayoutTest, AlarmPopUp) {
  CFG_SHOWMESSAGE = true;
  f->desk().AlertMsg(1, "17.12.2026 21:13:34 Напряжение отсутствует");
  auto* popup = static_cast<alarmgui::TOKBottomDlg*>(DEVS[1].AlertDlg);
  ASSERT_NE(popup, nullptr);
  ExpectSound(*popup, "alarm_popup");
  for (int i = 0; i < 8; ++i) f->desk().AlertMsg(1, "17.12.2026 21:14:0" + std::to_string(i) + " Потеря сигнала на входе E1");
  ExpectSound(*popup, "alarm_popup_appended");
  CFG_SHOWMESSAGE = false;
}

// The questions are built with Russian buttons; "Нет" on the exit question discards the
// map's changes, so the user must read what he presses.
TEST_F(LayoutTest, QuestionsHaveRussianButtons) {
  auto exit_question = QuestionDialog(f, "Сохранить конфигурацию перед завершением работы программы?", "", true);
  EXPECT_EQ(U(exit_question->GetYesLabel()), "Да");
  EXPECT_EQ(U(exit_question->GetNoLabel()), "Нет");
  EXPECT_EQ(U(exit_question->GetCancelLabel()), "Отмена");
  auto delete_question = QuestionDialog(f, "Подтвердите удаление", "", false);
  EXPECT_EQ(U(delete_question->GetYesLabel()), "Да");
  EXPECT_EQ(U(delete_question->GetNoLabel()), "Нет");
}

}  // namespace
}  // namespace gui_test
