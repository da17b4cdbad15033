// Alarm pop-ups raised while a modal dialog is open (the settings dialog, the message
// box of a device clock that differs) are acknowledged with a real click on their OK,
// and the modal dialog still answers afterwards.
#include <gtk/gtk.h>

#include "alert_dialog.h"
#include "config_form.h"
#include "wm_support.h"

namespace gui_test {
namespace {

class PopupOverModalTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (!f) return;
    CFG_SET_DEFAULTS();
    FreeConf();
    CFG_SHOWMESSAGE = true;
    SetUi(nullptr);  // the real modal dialogs
  }
  void TearDown() override {
    CFG_SHOWMESSAGE = false;
    MainWindowTest::TearDown();
  }
  // Raises node n's pop-up and waits until it is on screen.
  alarmgui::TOKBottomDlg* RaisePopup(int n) {
    f->desk().AlertMsg(n, "17.12.2026 21:13:34 Напряжение отсутствует");
    auto* popup = static_cast<alarmgui::TOKBottomDlg*>(DEVS[n].AlertDlg);
    if (!popup) return nullptr;
    PumpUntil([&] { return popup->IsShownOnScreen(); });
    pump(400);  // placed by the window manager
    return popup;
  }
  // Clicks OK of node n's pop-up; true when the node was acknowledged through it.
  bool AcknowledgeWithAClick(int n, const std::string& shot) {
    alarmgui::TOKBottomDlg* popup = RaisePopup(n);
    if (!popup) return false;
    Screenshot(shot);
    Click(*popup->OKBtn);
    PumpUntil([&] { return !DEVS[n].AlertOpen; });
    return DEVS[n].AlrMasked && !DEVS[n].AlertOpen;
  }
};

TEST_F(PopupOverModalTest, PopupOverTheSettingsDialogTakesItsOk) {
  bool acknowledged = false, ran = false;
  Later later(500, [&] {
    ran = true;
    TConfigForm* settings = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<TConfigForm*>(w); d && d->IsModal()) settings = d;
    if (!settings) return;
    acknowledged = AcknowledgeWithAClick(1, "popup_over_settings");
    // The settings dialog itself still answers its own buttons.
    Click(*settings->CancelBtn);
    if (settings->IsModal()) {
      ADD_FAILURE() << "Отмена of the settings dialog did not close it";
      settings->EndModal(wxID_CANCEL);
    }
  });
  MenuOprosClick(*f);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(acknowledged) << "OK of the pop-up over the settings dialog took no click";
}

TEST_F(PopupOverModalTest, PopupOverAMessageBoxTakesItsOk) {
  bool acknowledged = false, ran = false;
  Later later(500, [&] {
    ran = true;
    acknowledged = AcknowledgeWithAClick(1, "popup_over_message_box");
    // The message box (a native dialog) is answered as its OK would.
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
    g_list_free(all);
  });
  Ui().Message(f,
               "Время устройства Шасси 3U [127.0.0.2] отлично от времени рабочей станции!\n"
               "Текущее время на устройстве: 17.12.2026 20:00:00",
               "Внимание", BoxIcon::Warning);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(acknowledged) << "OK of the pop-up over the message box took no click";
}

}  // namespace
}  // namespace gui_test
