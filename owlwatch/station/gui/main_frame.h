// The main window TFmain: the navigation tree, the area map and the group map with their
// tool bar, the debug memo and panel, the alarm grid, the status bar and the menus. It is
// the view of the map model (IMapView) and of the 1 s tick (TickHost), and it owns the
// station's run: journals, alarm desk, sounds, pop-ups, the engine's notifications, the
// timers of polling and statistics, the login form, the wait window and the exit.
//
// Timers: TimerRefresh (the 1 s tick, from the login form's creation on), TimerRecv
// (50 ms, receive loop), UPDSenderTimer and UPSUPDSender (UDP requests), SaveTimer,
// RegTimer and QTimer111 (statistics), AlertTimer (500 ms plate blink), and a 100 ms
// housekeeping timer for the deferred deletions and the map clearing.
#pragma once

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "about_form.h"
#include "add_form.h"
#include "alarm_grid_view.h"
#include "alert_dialog.h"
#include "alert_timer.h"
#include "debug_panel.h"
#include "engine_reg_source.h"
#include "images.h"
#include "ip_form.h"
#include "map_canvas.h"
#include "map_editor.h"
#include "map_file.h"
#include "map_menus.h"
#include "map_model.h"
#include "node_window.h"
#include "login_form.h"
#include "main_queue.h"
#include "node_commands.h"
#include "notify.h"
#include "sound/sound_player.h"
#include "station_links.h"
#include "station_settings.h"
#include "station_views.h"
#include "tick.h"
#include "tree_edit.h"
#include "tree_search.h"
#include "tree_slot_items.h"
#include "wait_form.h"

class TFmain : public wxFrame, public IMapView, public MapCanvasHost, public TickHost {
 public:
  TFmain();
  ~TFmain() override;

  // --- the station's run -----------------------------------------------------------
  // Polling through the engine's poll threads, whose steps reach this window through
  // queue (without it the map model's local stand-in keeps the flags only).
  void StartEngine(plat::MainQueue& queue);
  // The forms that exist besides the main form: login, About, wait, node dialog.
  void CreateForms();
  // TLoginForm.FormCreate: nobody logged in, "Запуск программы", the tick started, the
  // window geometry restored.
  void LoginFormCreate();
  // The first login: decoder, UDP server, receive timer, trap receiver, timer periods,
  // the default map (or the area "Область 1").
  void Main_Init();
  // Main menu "Смена пользователя": the login form emptied and shown.
  void LoginBtnClick();
  // The login form, modally, unless it is already showing.
  void ShowLogin();
  // "О программе...".
  void N3Click();
  // Exit: the save question, then FormClose (the wait window until every node is gone)
  // and Main_Close. False when the user kept the program running.
  bool FormCloseQuery();
  void FormClose();
  void ThreadFree();
  void Main_Close();
  // Ends the program at once without the save question and the exit's journal line (a
  // cancelled first login, an action log that cannot be written); the poll threads are
  // still waited for.
  void QuitNow();
  // The 1 s tick.
  void TimerRefreshTimer();
  // ShowAdmin: applies IS_ADMIN to the menus and the tool bar.
  void ShowAdmin();
  // Opens a map file as the whole map (start-up, tests): into empty tables.
  TMapLoadResult OpenMapFile(const std::string& path);
  // Begins an empty map with the area "Область 1" (no default map).
  void BeginEmptyMap();
  // One pass of the housekeeping timer (deletions, map clearing); true while busy.
  bool HousekeepingStep();

  // --- commands (menu handlers), also called by tests -----------------------------
  void DoCommand(MenuId id, int tag, int node, int group);
  void TM_Add_AreaClick();
  void TM_Add_GROUPClick(int left = -1, int top = -1);
  void ButAddThrClick(int left = -1, int top = -1);
  void TM_MenuDelClick();
  void CM_Delete_nodeClick(int node, int group);
  void CloneClick(int node);
  void EditNodeClick(int node);
  void CreateNewClick();
  bool SaveMapClick();
  bool SaveDefaultClick();
  void OpenMapClick();
  void OpenMapADDClick();
  void OpenImgClick();
  void ClrImgClick();
  void ShowLabelClick(bool down);
  void ButExpandMapClick();
  void SetDebugMode(bool on);
  void SnapShoot(const wxBitmap& shot);
  void ButFindClick();  // the address-range scan window

  // --- IMapView ---------------------------------------------------------------------
  void StructureChanged() override;
  void ShowMaps() override;
  void ShowMapImage(int group) override;
  void SelectArea(int area) override;
  void SelectGroup(int group) override;
  void SelectNode(int node) override;
  void SetMapsEnabled(bool enabled) override;
  int TextWidth(const std::string& text, int font_size, bool bold) override;
  void WaitMsg(const std::string& text) override;
  // The load is over: its last status text is shown.
  void WaitMsgDone();
  void TickSoon() override;

  // --- MapCanvasHost ----------------------------------------------------------------
  void MapSelectionChanged() override;
  void NodePlateMenu(int node, const wxPoint& screen) override;
  void GroupPlateMenu(int group, const wxPoint& screen) override;
  void MapMenu(bool area_map, const wxPoint& logical, const wxPoint& screen) override;
  void PlateDropped(int left, int top) override;
  void FocusTree() override;
  bool PlateWhite(int node) override;

  // --- TickHost ---------------------------------------------------------------------
  std::string Caption() const override;
  void SetCaption(const std::string& caption) override;
  void ShowLoginSoon() override;
  void EnableSaveTimer() override;
  void SlotsChanged(int node) override;
  void PlatesChanged(const std::vector<int>& nodes) override;
  void GroupsChecked() override;
  void NetworkChanged(bool no_lan) override;
  void StatusText(int panel, const std::string& text) override;
  void DecoderWatchdog() override;
  void RefreshTree() override;
  void MemoAppend(const std::string& text) override;
  void EnableAlertTimer() override;
  void BoardsOfGroup(const std::vector<std::string>& models) override;
  void NodeWindowRefresh(int) override {
    if (FDEVpars) FDEVpars->RefreshNode();  // not built: never opened
  }
  void ViewsRefresh() override;

  journals::Journals& journals() { return *journals_; }
  journals::AlarmDesk& desk() { return *desk_; }
  StationTick& tick() { return *tick_; }
  StationNotifyImpl& notify() { return *notify_; }
  NodeCommands& node_commands() { return *node_commands_; }
  StationViews& views() { return *views_; }
  bool engine_started() const { return queue_ != nullptr; }

  // --- tree -------------------------------------------------------------------------
  void SyncTree();
  void RefreshTreeImages();
  TTreeRef RefOf(const wxTreeItemId& item) const;
  wxTreeItemId ItemOf(const TTreeRef& ref) const;
  // The tree item of the current selection is selected (without running the click).
  void SelectCurrentInTree();
  // The tree menu for the selected item (built, not shown), and the plate menus.
  TMenuResult TreeMenuNow();
  // Runs the right click on a tree item: selects it and returns the menu it would open.
  TMenuResult TreeRightClick(const wxTreeItemId& item);
  // After a move in the tree: the tree rebuilt from the model, the moved item selected.
  void TreeMoved(const TTreeRef& moved);

  wxTreeCtrl* MainTree;
  wxTreeItemId TREE_ROOT;
  std::unique_ptr<TTreeSearch> TreeSearch;
  std::unique_ptr<TTreeEdit> TreeEdit;
  TMapCanvas* GrScrollBox;  // area map
  TMapCanvas* ScrollBox;    // group map
  wxStaticBoxSizer* PanelDevsBox;
  wxPanel *PanelTree, *PanelMap, *PanelGroup, *PanelDevs, *PanelMainDevs, *PanelDebug;
  alarmgui::AlarmGridView* AlarmGrid;
  TLoginForm* LoginForm = nullptr;
  TFormWait* FormWait = nullptr;
  TFAbout* FAbout = nullptr;
  TIPForm* IPForm = nullptr;
  TFDEVpars* FDEVpars = nullptr;  // the node parameter window, built when first opened
  TFDEVpars& NodeWindow();
  wxTimer TimerRecv, UPDSenderTimer, UPSUPDSender, SaveTimer, RegTimer, QTimer111;
  std::unique_ptr<alarmgui::AlertTimer> AlertTimer;
  // The application ends the program (the window is gone); set by the application.
  std::function<void()> on_quit;
  wxSplitterWindow *SplitterBot, *SplitterTree, *SplitMap;
  wxTextCtrl *MemoLog, *Search;
  wxButton *SearchBtn, *ButTest;
  wxToolBar* ToolBar;
  wxComboBox *BrdBox, *PrmBox;
  wxMenuBar* Menu;
  wxMenu* MenuMonParam = nullptr;  // "Параметры мониторинга": on the bar for the administrator only
  wxStaticBitmap* LinkPicture;
  std::unique_ptr<MapEditor> map_editor;  // link pick, parameter and statistic labels
  int last_popup_items = 0;  // visible items of the last popup (tests)
  bool popups_enabled = true;  // tests build menus without showing them

 private:
  struct Item {
    wxTreeItemId id;
    wxTreeItemId parent;
    std::string text;
    int image = -1;
    uint32_t seen = 0;
  };
  void BuildMenus();
  void BuildToolBar(wxWindow* parent, wxSizer* sizer);
  void BuildDebugPanel(wxWindow* parent);
  void ClearMemo();
  void ShowWaitingMemo();
  void OnTreeSelChanged(wxTreeEvent& e);
  void OnTreeRightClick(wxTreeEvent& e);
  void OnStatusMotion(wxMouseEvent& e);
  void OnCharHook(wxKeyEvent& e);
  void OnClose(wxCloseEvent& e);
  void ShowMenu(const TMenuResult& r, int node, int group, const wxPoint& screen);
  void AppendEntries(wxMenu* menu, const std::vector<TMenuEntry>& items, int node, int group);
  bool AskSaveBeforeClear(const char* question);
  void FinishClear();
  void SetItemImage(Item& it, int image);
  void PlaceLinkPicture();
  bool ValidNewName(const std::string& name, bool area);

  void BuildAlarmSide();
  void StopRunTimers();
  void ApplyWinParam();
  void ApplyPanelSizes();
  TMainWinParam win_param_;
  std::array<int, 6> status_widths_{};  // -1: the field takes the width the others leave
  TMainWinParam CurrentWinParam() const;

  wxTimer refresh_timer_, house_timer_;
  std::unique_ptr<MapStationHost> host_;
  std::unique_ptr<journals::Journals> journals_;
  journals::EngineRegStatSource reg_source_{StationRegRequest};
  std::unique_ptr<plat::SoundPlayer> player_;
  std::unique_ptr<journals::AlarmDesk> desk_;
  std::unique_ptr<StationNotifyImpl> notify_;
  std::unique_ptr<JournalsAdapter> journal_adapter_;
  std::unique_ptr<alarmgui::WxAlertPopups> popups_;
  std::unique_ptr<StationTick> tick_;
  EnginePollControl engine_poll_;
  plat::MainQueue* queue_ = nullptr;
  bool login_showing_ = false;
  bool login_queued_ = false;
  int close_after_login_ = 0;  // a close waits for the login form: 1 may be vetoed, 2 forced
  bool closing_done_ = false;
  bool exiting_ = false;
  std::string wait_status_;     // the load's last status text not shown yet
  int64_t wait_status_ms_ = 0;  // when the load last showed one
  bool exit_begun_ = false;  // FormClose or QuitNow has begun: no second exit inside it  // the exit wait has begun: the window is hidden for good
  bool tree_guard_ = false;
  bool tree_dirty_ = true;
  bool sync_queued_ = false;
  uint32_t generation_ = 0;
  std::unordered_map<uint32_t, Item> area_items_, group_items_;
  std::vector<Item> node_items_;
  TreeSlotItems<Item> slot_items_;
  std::vector<std::function<void()>> menu_actions_;
  std::unique_ptr<TAddForm> add_form_;
  std::unique_ptr<NodeCommands> node_commands_;
  std::unique_ptr<NodeWindowLinks> node_links_;
  std::unique_ptr<StationViews> views_;
  std::unique_ptr<wxImageList> tree_images_;
  LocalPollControl local_poll_;
  bool doomsday_ = false;
  bool new_map_pending_ = false;
  std::string pending_open_;
  bool maps_enabled_ = true;
  // Debug memo text that came while the memo was hidden (debug mode off), with its line
  // ends: it goes into the memo when the memo is shown.
  std::string memo_waiting_;
  std::size_t memo_waiting_lines_ = 0;
};

// The screenshot file name for a moment: "Дата_dd_mm_yyyy__Время_hh_nn_ss".
std::string ScreenshotName(int year, int month, int day, int hour, int minute, int second);
