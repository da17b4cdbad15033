// The settings dialog opened from the main menu, its accounts, and the two filter
// dialogs it opens.
#include <cstdlib>
#include <functional>
#include <iostream>

#include <wx/fontdlg.h>
#include <wx/fontenum.h>

#include "config_form.h"
#include "filter_form.h"
#include "filter_poll_form.h"
#include "gui_support.h"
#include "mib_dict.h"

namespace gui_test {
namespace {

class SettingsWindowTest : public SettingsWindowBase {
 protected:
  // The raw bytes of the settings file, line ends included, so two calls can be compared to prove
  // that nothing at all was rewritten.
  std::string Conf() {
    std::string bytes;
    plat::read_file(ConfPath(), bytes);
    return bytes;
  }
  // Sends the menu event through the window, so the item's binding is tested along with the
  // dialog. ASSERT_NE leaves only this helper: if the item is missing the calling test goes on,
  // and its own later checks have to notice that no dialog ran.
  void OpenFromMenu() {
    const int id = f->Menu->FindMenuItem(W("Параметры мониторинга"), W("Настройки программы"));
    ASSERT_NE(id, wxNOT_FOUND);
    wxCommandEvent e(wxEVT_MENU, id);
    f->ProcessWindowEvent(e);
    pump(50);
  }
  // Captures the whole display, not one window, so events are pumped first to let the page paint.
  // A failed capture is only reported and never fails the test.
  static void Shot(const std::string& name) {
    pump(150);
    const std::string cmd = "import -window root '" + std::string(OW_TEST_ARTEFACTS) + "/" + name + ".png' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::cerr << "no screenshot (import missing)\n";
  }
};

TEST_F(SettingsWindowTest, AdministratorChangesOneValueAndOnlyThatKeyChanges) {
  ASSERT_EQ(UserAddOk("ivanov", "1", -1), "");
  // The account is added before this save, so the reference bytes already hold it and the later
  // comparison can differ by the edited key alone.
  ASSERT_TRUE(ConfSave());
  const std::string before = Conf();
  ASSERT_NE(before.find("3U sender time=500\r\n"), std::string::npos);

  bool shown = false;
  ui.modal = [&](wxDialog& d) {
    auto& form = dynamic_cast<TConfigForm&>(d);
    shown = true;
    EXPECT_EQ(U(form.GetTitle()), "Настройки программы");
    EXPECT_EQ(U(form.Pages->GetPageText(size_t(form.Pages->GetSelection()))), "Мониторинг");
    EXPECT_EQ(form.Pages->GetPageCount(), 4u);  // "Мониторинг DK-01" is not offered
    EXPECT_FALSE(form.RegPage->IsShown());
    EXPECT_FALSE(form.ConfBtn->IsShown());
    EXPECT_EQ(form.TimeEdit_3U->GetMin(), 200);
    EXPECT_EQ(form.TimeEdit_3U->GetMax(), 60000);
    EXPECT_EQ(form.UDPTimeEdit->GetIncrement(), 50);
    EXPECT_TRUE(form.EditPass->IsEmpty());
    EXPECT_EQ(U(form.UserGrid->GetCellValue(0, 0)), "ivanov");
    EXPECT_EQ(U(form.UserGrid->GetCellValue(0, 1)), "******");
    EXPECT_EQ(form.UserGrid->GetNumberRows(), 49);
    // One picture name per page, in page order. The loop below indexes this array by page, so it
    // must grow together with the page count checked above.
    const char* names[] = {"settings_log", "settings_monitor", "settings_admin", "settings_look"};
    for (size_t i = 0; i < form.Pages->GetPageCount(); ++i) {
      form.Pages->SetSelection(i);
      Shot(names[i]);
    }
    // "Настроить" shows beside its box while the box is checked.
    const auto toggle = [&form](bool on) {
      // SetValue does not send wxEVT_CHECKBOX, so the event is built by hand; without it the
      // handler that shows or hides the button would not run.
      form.CheckChange->SetValue(on);
      wxCommandEvent e(wxEVT_CHECKBOX, form.CheckChange->GetId());
      e.SetEventObject(form.CheckChange);
      form.CheckChange->ProcessWindowEvent(e);
    };
    toggle(true);
    EXPECT_TRUE(form.ConfBtn->IsShown());
    // The button must start at or past the right edge of the box: with a box at x 10 and width
    // 100, the button's x has to exceed 109.
    EXPECT_GT(form.ConfBtn->GetPosition().x, form.CheckChange->GetPosition().x + form.CheckChange->GetSize().x - 1);
    toggle(false);
    EXPECT_FALSE(form.ConfBtn->IsShown());
    form.TimeEdit_3U->SetValue(1500);
    EXPECT_TRUE(form.OkBtnClick());
    return wxID_OK;
  };
  OpenFromMenu();
  ASSERT_TRUE(shown);
  EXPECT_EQ(CFG_3U_SENDER_TIME, 1500);
  std::string expected = before;
  // 20 is the length of the old line with its CR LF (15 characters up to the equals sign, 3
  // digits, 2 line-end bytes). A different starting value would need another count.
  expected.replace(expected.find("3U sender time=500\r\n"), 20, "3U sender time=1500\r\n");
  EXPECT_EQ(Conf(), expected);
  EXPECT_TRUE(ui.messages.empty());
}

// OK applies the table font (face, size, style, colour) to the node window's grids, and
// with "Показывать только аварии в параметрах" off gives the node window 800 x 500 again.
TEST_F(SettingsWindowTest, OkAppliesTheTableFontAndTheNodeWindowSize) {
  // Any face of this system other than the one the grids have now.
  const wxString before_face = f->NodeWindow().SlotGrid(1)->GetDefaultCellFont().GetFaceName();
  wxString face;
  // The face must differ from the current one, or the comparisons at the end would pass without
  // the font having been applied. The last match wins.
  for (const wxString& name : wxFontEnumerator::GetFacenames())
    if (name != before_face && !name.StartsWith("@")) face = name;
  ASSERT_FALSE(face.empty()) << "no second font face installed";
  // Start from the small window and the alarms-only flag, so that 800 x 500 at the end can only
  // come from pressing OK.
  f->NodeWindow().SetSize(520, 300);
  CFG_NO_PARAMS = true;
  ui.modal = [&](wxDialog& d) {
    // The font dialog opens while the settings script is still running, so this same callback is
    // entered a second time. Its type has to be tested first: the reference cast below throws for
    // anything but TConfigForm.
    if (auto* fonts = dynamic_cast<wxFontDialog*>(&d)) {
      wxFont chosen(wxFontInfo(15).FaceName(face).Bold());
      fonts->GetFontData().SetChosenFont(chosen);
      fonts->GetFontData().SetColour(wxColour(200, 0, 0));
      return int(wxID_OK);
    }
    auto& form = dynamic_cast<TConfigForm&>(d);
    EXPECT_TRUE(form.chNOPARAMS->GetValue());
    form.chNOPARAMS->SetValue(false);
    // The third "Настроить" of the page "Оформление" is the table font's.
    std::vector<wxButton*> buttons;
    // Children are listed in creation order, so index 2 below depends on the order in which the
    // page creates its buttons.
    for (wxWindow* c : form.TableFont->GetParent()->GetChildren())
      if (auto* b = dynamic_cast<wxButton*>(c); b && U(b->GetLabel()) == "Настроить") buttons.push_back(b);
    EXPECT_EQ(buttons.size(), 3u);
    if (buttons.size() == 3) {
      wxCommandEvent click(wxEVT_BUTTON, buttons[2]->GetId());
      click.SetEventObject(buttons[2]);
      buttons[2]->ProcessWindowEvent(click);
    }
    EXPECT_TRUE(form.OkBtnClick());
    return int(wxID_OK);
  };
  OpenFromMenu();
  EXPECT_FALSE(CFG_NO_PARAMS);
  EXPECT_EQ(f->NodeWindow().GetSize(), wxSize(800, 500));
  EXPECT_EQ(U(W(FONTS[2].Name)), U(face));
  for (int slot : {1, 22}) {
    wxGrid* grid = f->NodeWindow().SlotGrid(slot);
    const wxFont font = grid->GetDefaultCellFont();
    EXPECT_EQ(U(font.GetFaceName()), U(face)) << slot;
    EXPECT_EQ(font.GetPointSize(), 15) << slot;
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD) << slot;
    // GetAttr hands over a reference that must be released with DecRef. A null result would mean
    // that the cell has no attribute of its own to carry the colour.
    wxGridCellAttr* attr = grid->GetTable()->GetAttr(1, 1, wxGridCellAttr::Any);
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(attr->GetTextColour(), wxColour(200, 0, 0)) << slot;
    attr->DecRef();
    // Rows are as high as the font.
    wxClientDC dc(grid->GetGridWindow());
    dc.SetFont(font);
    EXPECT_GE(grid->GetDefaultRowSize(), dc.GetCharHeight()) << slot;
  }
}

TEST_F(SettingsWindowTest, PlainUserIsRefusedByTheHandler) {
  ASSERT_TRUE(ConfSave());
  const std::string before = Conf();
  IS_ADMIN = false;
  // Applies the lost rights to the window before the handler is called directly.
  f->ShowAdmin();
  bool shown = false;
  ui.modal = [&](wxDialog&) {
    shown = true;
    return wxID_CANCEL;
  };
  MenuOprosClick(*f);  // the handler itself, as a hidden menu would not stop it
  EXPECT_FALSE(shown);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], NO_RIGHTS_TEXT);
  EXPECT_EQ(Conf(), before);
}

// Account edits take effect at once in USERS, while the other fields wait for OK. Cancel therefore
// keeps the accounts but drops the new time, and the file stays as it was.
TEST_F(SettingsWindowTest, AccountEditsHoldWhenTheDialogIsCancelled) {
  ASSERT_EQ(UserAddOk("ivanov", "1", -1), "");
  ASSERT_TRUE(ConfSave());
  const std::string before = Conf();
  // The script for the nested account dialog, replaced before each AddUserClick, since that one
  // handler serves both adding and editing depending on the selected row.
  std::function<int(TUserAdd&)> user_dialog;
  ui.modal = [&](wxDialog& d) {
    if (auto* u = dynamic_cast<TUserAdd*>(&d)) return user_dialog(*u);
    auto& form = dynamic_cast<TConfigForm&>(d);
    form.Pages->SetSelection(2);
    // An empty row: add; the add dialog refuses empty input with its error line.
    form.UserGridSelectCell(3);
    EXPECT_EQ(USER_INDEX, -1);
    EXPECT_EQ(U(form.AddUser->GetItemLabel()), "Добавить пользователя");
    EXPECT_EQ(form.AddMenu->FindItem(form.KillUser->GetId()), nullptr);
    user_dialog = [](TUserAdd& u) {
      EXPECT_EQ(U(u.GetTitle()), "Добавить пользователя");
      EXPECT_FALSE(u.OKBtnClick());
      EXPECT_TRUE(u.Error->IsShown());
      EXPECT_EQ(U(u.Error->GetLabel()), "Введите данные!");
      Shot("settings_user_add");
      u.Login->SetValue("petrov");
      u.Password->SetValue("2");
      EXPECT_TRUE(u.OKBtnClick());
      return wxID_OK;
    };
    form.AddUserClick();
    EXPECT_EQ(U(form.UserGrid->GetCellValue(1, 0)), "petrov");
    // The first account: edit, its password field empty (kept), then delete it.
    form.UserGridSelectCell(0);
    EXPECT_EQ(U(form.AddUser->GetItemLabel()), "Редакторовать пользователя");
    EXPECT_NE(form.AddMenu->FindItem(form.KillUser->GetId()), nullptr);
    user_dialog = [](TUserAdd& u) {
      EXPECT_EQ(U(u.GetTitle()), "Редактирование пользователя");
      EXPECT_EQ(U(u.Login->GetValue()), "ivanov");
      EXPECT_TRUE(u.Password->IsEmpty());
      u.CancelBtnClick();
      return wxID_CANCEL;
    };
    form.AddUserClick();
    // Deleting row 0 moves the later accounts up: petrov goes from row 1 to row 0, which is also
    // the index FindUser returns at the end.
    form.KillUserClick();
    EXPECT_EQ(U(form.UserGrid->GetCellValue(0, 0)), "petrov");
    EXPECT_TRUE(form.UserGrid->GetCellValue(1, 0).empty());
    form.TimeEdit_3U->SetValue(1500);
    // The cast makes this return type match the int from user_dialog, as a lambda with a deduced
    // type requires.
    return int(wxID_CANCEL);  // Cancel
  };
  OpenFromMenu();
  ASSERT_EQ(USERS.size(), 1u);
  EXPECT_EQ(FindUser("petrov", "2"), 0);
  EXPECT_EQ(CFG_3U_SENDER_TIME, 500);
  EXPECT_EQ(Conf(), before);
}

TEST_F(SettingsWindowTest, BadFolderKeepsTheDialogOpen) {
  ASSERT_TRUE(ConfSave());
  const std::string before = Conf();
  ui.modal = [&](wxDialog& d) {
    auto& form = dynamic_cast<TConfigForm&>(d);
    form.DirEdit->SetValue((dir / "missing").string());
    // A valid edit beside the bad folder: the refusal must hold back every field, so
    // CFG_STAT_REFRESH is still 5 afterwards, not 20.
    form.EditTime->SetValue(20);
    EXPECT_FALSE(form.OkBtnClick());
    EXPECT_TRUE(form.IsShown());
    return wxID_CANCEL;
  };
  OpenFromMenu();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], "Указана неккоректная директория!");
  EXPECT_EQ(Conf(), before);
  EXPECT_EQ(CFG_STAT_REFRESH, 5);
}

TEST_F(SettingsWindowTest, PolledParameterDialog) {
  // Shown without a modal loop, so the handlers are called directly and ui.modal is not involved.
  // FormShow fills the lists and has to come first.
  TFFilterPoll d(f);
  d.FormShow();
  d.Show();
  pump(100);
  EXPECT_EQ(U(d.GetTitle()), "Выбор параметров для опроса");
  EXPECT_EQ(d.ListBrds->GetCount(), 23u);
  EXPECT_EQ(d.ChFilter->GetCount(), d.model.Lines().size());
  const int kind = BRD_JL08;
  ASSERT_GT(MIB_PARS[kind].Count, 0);
  // Board kinds count from 1 and list rows from 0, hence the minus one.
  d.ListBrdsClick(kind - 1);
  EXPECT_EQ(U(d.LabHint->GetLabel()), "---");
  EXPECT_EQ(d.ChFilter->GetSelection(), d.model.HeaderLine(kind));
  // The list is flat: a board's header line is followed by its parameters, so the line after the
  // header belongs to Names[1], the first parameter.
  const int first = d.model.HeaderLine(kind) + 1;
  EXPECT_TRUE(d.ChFilter->IsChecked(unsigned(first)));
  d.ChFilterClick(first);
  EXPECT_EQ(U(d.LabHint->GetLabel()), "OID[" + MIB_PARS[kind].Names[1].OID + "] - " + MIB_PARS[kind].Names[1].Name);
  Shot("poll_filter");
  d.ButAllCheckClick(false);
  EXPECT_FALSE(d.ChFilter->IsChecked(unsigned(first)));
  d.ChPollAll_onOpen->SetValue(false);
  d.OkBtnClick();
  EXPECT_FALSE(CFG_POLL_ALL);
  EXPECT_EQ(MIB_PARS[kind].Names[1].PollDef, 0);
}

TEST_F(SettingsWindowTest, StatisticsFilterDialog) {
  // The board and the saved filter must be in place before FormShow, which builds the lists from
  // them and ticks the matching rows.
  DEVS[1].Slots[3].Present = true;
  DEVS[1].Slots[3].Name = "FW-12";
  DEVS[1].Slots[3].ParCount = 2;
  DEVS[1].Slots[3].Params[1].SetName("U вх");
  DEVS[1].Slots[3].Params[2].SetName("AS");
  CFG_FILTER_GROUP = {"Станция 1"};
  CFG_FILTER_IP = {"Шасси 3U-127.0.0.2"};
  CFG_FILTER_BRD = {"FW-12"};
  CFG_FILTER_PARAM = {"U вх"};
  TFilterForm d(f);
  d.FormShow();
  d.Show();
  pump(100);
  EXPECT_EQ(U(d.GetTitle()), "Фильтрация параметров");
  EXPECT_EQ(U(d.ChLBGrs->GetString(0)), "Все группы");
  EXPECT_EQ(d.ChLBGrs->GetCount(), 4u);  // "Все группы" and three groups
  EXPECT_TRUE(d.ChLBGrs->IsChecked(1));
  EXPECT_FALSE(d.ChLBGrs->IsChecked(0));
  EXPECT_EQ(d.ChLBPar->GetCount(), 2u);  // "AS" is never offered
  EXPECT_TRUE(d.ChLBPar->IsChecked(1));
  Shot("statistics_filter");
  // Ticking row 0 cascades to the addresses. On OK only the three real groups are stored, not the
  // "all" row, and the parameter choice stays as it was.
  d.ClickCheck(stattable::CheckCascade::kGroups, 0, true);  // "Все группы"
  EXPECT_TRUE(d.ChLBIPs->IsChecked(0));
  d.OkBtnClick();
  EXPECT_EQ(CFG_FILTER_GROUP.size(), 3u);
  EXPECT_EQ(CFG_FILTER_PARAM, std::vector<std::string>{"U вх"});
}

}  // namespace
}  // namespace gui_test
