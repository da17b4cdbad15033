/*
 * Builds the main window and turns clicks in its menus, tool bar, tree and maps into changes of
 * the global map model: AREAS, GROUPS, DEVS and the current selection. CUR_AREA and CUR_GROUP are
 * indices with -1 for none, while CUR_DEV is a node number from 1 with 0 for none. Changes come
 * back through the map-view methods, which mark the tree dirty and bring it and the canvases in
 * step later. Replacing a map takes several turns of the event loop: a command notes what comes
 * next and sets doomsday_, the 100 ms housekeeping timer empties the old map, and FinishClear then
 * opens the new one. The constructor hands pointers to this window to global hooks, and the
 * destructor must take them back.
 */
#include "main_frame.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "clock.h"
#include "config_form.h"
#include "display_state.h"
#include "map_fonts.h"
#include "map_file.h"
#include "mlog.h"
#include "poll_threads.h"
#include "session_state.h"
#include "udp_poll.h"
#include "str_utils.h"
#include "tree_data.h"
#include "ui_dialogs.h"

namespace {

// Ids start above wxID_HIGHEST to stay clear of the stock wx ids. Popup entries are numbered from
// ID_PopupBase by their place in menu_actions_, so the fixed ids have to stay below that base.
enum {
  ID_CreateNew = wxID_HIGHEST + 1, ID_SaveMap, ID_SaveDefault, ID_OpenMap, ID_OpenMapADD, ID_MenuExit,
  ID_MenuOpros, ID_ShowStatMenu, ID_SearchMenu, ID_LogView, ID_Gleanix, ID_Jibcraft, ID_LoginBtn, ID_Help,
  ID_About, ID_MapEdit, ID_ShowLabel, ID_ExpandMap, ID_BgBtn, ID_Scope, ID_ShowLabBtn, ID_ClrLog,
  ID_OpenImg, ID_ClrImg, ID_PopupBase = wxID_HIGHEST + 1000,
};

const wxColour kSkyBlue(166, 202, 240);

// Pads to two digits for dates and times: 7 gives "07", 12 stays "12". Meant for values from zero
// up.
std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

// Month counts from 1 here, so a caller with a tm struct adds 1 first. For 5 March 2024, 7:08:09,
// the text handed to fStrMakePath is "Дата_05.03.2024__Время_07:08:09".
std::string ScreenshotName(int y, int mo, int d, int h, int mi, int s) {
  const std::string date = Two(d) + "." + Two(mo) + "." + std::to_string(y);
  const std::string time = Two(h) + ":" + Two(mi) + ":" + Two(s);
  return fStrMakePath("Дата_" + date + "__Время_" + time, "_");
}

// node_items_ gets one place more than DEV_MAX so that a node number indexes it directly; place 0
// belongs to no node.
TFmain::TFmain()
    : wxFrame(nullptr, wxID_ANY, W(MainCaption()), wxDefaultPosition, wxSize(997, 735)),
      node_items_(DEV_MAX + 1) {
  SetMinSize(wxSize(800, 600));
  // From here on global code can reach this window and its members. Whatever is registered in the
  // constructor has to be reset in the destructor, or it would point at a dead window.
  SetPollControl(&local_poll_);
  BuildAlarmSide();
  SetMapView(this);
  NoRightsHook = [this] { Ui().Message(this, NO_RIGHTS_TEXT, "Ошибка", BoxIcon::Error); };

  views_ = std::make_unique<StationViews>(this);
  // BuildMenus calls node_commands_ right away, so that object must exist by now. views_ is used
  // by the menu handlers when they run.
  BuildMenus();

  SplitterBot = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3DSASH);
  // A minimum above zero keeps wx from unsplitting the window when the sash is dragged to the
  // edge. ButExpandMapClick relies on the same 4 pixels as its folded position.
  SplitterBot->SetMinimumPaneSize(4);
  PanelMainDevs = new wxPanel(SplitterBot);
  SplitterTree = new wxSplitterWindow(PanelMainDevs, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
  SplitterTree->SetMinimumPaneSize(4);
  auto* pmd = new wxBoxSizer(wxVERTICAL);
  pmd->Add(SplitterTree, 1, wxEXPAND);
  PanelMainDevs->SetSizer(pmd);

  // Tree with the search line on top.
  PanelTree = new wxPanel(SplitterTree);
  Search = new wxTextCtrl(PanelTree, wxID_ANY, W("Поиск..."), wxDefaultPosition, wxSize(168, -1));
  SearchBtn = new wxButton(PanelTree, wxID_ANY, W("Поиск"), wxDefaultPosition, wxSize(53, 22));
  // Ctrl+Shift with a press on the search button toggles debug mode. Skip passes the press on to
  // the button itself, which would otherwise not react to the mouse.
  SearchBtn->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    if (e.ShiftDown() && e.ControlDown()) {
      SetDebugMode(!DEBUG_MODE);
      // The About window shows the debug listing in debug mode (not modal, sizeable).
      if (DEBUG_MODE && FAbout) {
        FAbout->FormShow();
        FAbout->Show();
      }
    }
    e.Skip();
  });
  MainTree = new wxTreeCtrl(PanelTree, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE);
  MainTree->SetIndent(19);
  // SetImageList does not take ownership, so tree_images_ must keep the list alive as long as the
  // tree uses it.
  tree_images_.reset(MakeTreeImages());
  MainTree->SetImageList(tree_images_.get());
  // The tree owns the TreeData attached to an item. RefOf reads it back to find out what the item
  // stands for.
  TREE_ROOT = MainTree->AddRoot(W("Система"), IMG_ROOT, IMG_ROOT, new TreeData(TreeRefKind::Root, 0));
  auto* search_row = new wxBoxSizer(wxHORIZONTAL);
  search_row->Add(Search, 1, wxALIGN_CENTER_VERTICAL);
  search_row->Add(SearchBtn, 0, wxLEFT, 2);
  auto* pt = new wxBoxSizer(wxVERTICAL);
  pt->Add(search_row, 0, wxEXPAND | wxALL, 2);
  pt->Add(MainTree, 1, wxEXPAND);
  PanelTree->SetSizer(pt);
  MainTree->Bind(wxEVT_TREE_SEL_CHANGED, &TFmain::OnTreeSelChanged, this);
  MainTree->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, &TFmain::OnTreeRightClick, this);
  // Closing an item closes its whole subtree, so opening it again shows just the next level.
  MainTree->Bind(wxEVT_TREE_ITEM_COLLAPSED, [this](wxTreeEvent& e) { MainTree->CollapseAllChildren(e.GetItem()); });
  // A found object is treated like a click in the tree, and then the tree selection is moved to
  // whatever became current.
  TreeSearch = std::make_unique<TTreeSearch>(Search, SearchBtn, TTreeSearch::Hooks{[this](const TTreeRef& r) {
    MainTreeClick(r);
    SelectCurrentInTree();
  }, [this] { MainTree->SetFocus(); }});
  TreeEdit = std::make_unique<TTreeEdit>(this, MainTree, TTreeEdit::Hooks{[this](const wxTreeItemId& i) { return RefOf(i); },
                                                                         [this](const TTreeRef& r) { TreeMoved(r); }});

  // Maps: the area map on the left, the group map in its captioned box, the tool bar below.
  PanelMap = new wxPanel(SplitterTree);
  SplitMap = new wxSplitterWindow(PanelMap, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
  SplitMap->SetMinimumPaneSize(4);
  PanelGroup = new wxPanel(SplitMap, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN);
  PanelGroup->SetBackgroundColour(kSkyBlue);
  GrScrollBox = new TMapCanvas(PanelGroup, true, this);
  auto* pg = new wxBoxSizer(wxVERTICAL);
  pg->Add(GrScrollBox, 1, wxEXPAND);
  PanelGroup->SetSizer(pg);
  PanelDevs = new wxPanel(SplitMap);
  PanelDevsBox = new wxStaticBoxSizer(wxVERTICAL, PanelDevs, "");
  PanelDevsBox->GetStaticBox()->SetFont(PanelDevsBox->GetStaticBox()->GetFont().Bold());
  ScrollBox = new TMapCanvas(PanelDevsBox->GetStaticBox(), false, this);
  PanelDevsBox->Add(ScrollBox, 1, wxEXPAND);
  // BuildDebugPanel sets PanelDebug, so it has to run before that panel is added to the sizer
  // below.
  BuildDebugPanel(PanelDevsBox->GetStaticBox());
  PanelDevsBox->Add(PanelDebug, 0, wxEXPAND);
  PanelDevs->SetSizer(PanelDevsBox);
  SplitMap->SplitVertically(PanelGroup, PanelDevs, 216);
  auto* pm = new wxBoxSizer(wxVERTICAL);
  pm->Add(SplitMap, 1, wxEXPAND);
  // Creates BrdBox and PrmBox, which the map editor takes on the next line, and adds the bar to
  // the sizer under the maps. Swapping the two lines would hand the editor unset pointers.
  BuildToolBar(PanelMap, pm);
  map_editor = std::make_unique<MapEditor>(this, GrScrollBox, ScrollBox, BrdBox, PrmBox);
  PanelMap->SetSizer(pm);
  SplitterTree->SplitVertically(PanelTree, PanelMap, 231);

  // Below: the debug memo and the place of the alarm grid.
  auto* bottom = new wxPanel(SplitterBot);
  MemoLog = new wxTextCtrl(bottom, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 1),
                           wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP);
  MemoLog->SetFont(wxFont(wxFontInfo(9).FaceName("Courier New")));
  MemoLog->Hide();
  AlarmGrid = new alarmgui::AlarmGridView(bottom, *desk_);
  AlarmGrid->SetMinSize(wxSize(-1, 60));
  auto* bs = new wxBoxSizer(wxVERTICAL);
  bs->Add(MemoLog, 0, wxEXPAND);
  bs->Add(AlarmGrid, 1, wxEXPAND);
  bottom->SetSizer(bs);
  // A negative position counts from the bottom: the lower pane starts 130 pixels high. With
  // gravity 1.0 the upper pane takes the whole change when the window is resized.
  SplitterBot->SplitHorizontally(PanelMainDevs, bottom, -130);
  SplitterBot->SetSashGravity(1.0);

  CreateStatusBar(6);
  GetStatusBar()->SetFont(wxFont(wxFontInfo(8)));
  // The usual widths, widened to the texts they get; the widest, the selection's field,
  // takes what the others leave, so that the user's name stays whole at the right edge.
  std::copy(STATUS_WIDTHS, STATUS_WIDTHS + 6, status_widths_.begin());
  status_widths_[2] = -1;
  GetStatusBar()->SetStatusWidths(6, status_widths_.data());
  // The picture is a plain child of the status bar, which does not lay out its children.
  // PlaceLinkPicture positions it now and again after a size event.
  LinkPicture = new wxStaticBitmap(GetStatusBar(), wxID_ANY, ToolBitmap(ToolGlyph::LinkOn));
  GetStatusBar()->Bind(wxEVT_MOTION, &TFmain::OnStatusMotion, this);
  GetStatusBar()->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    PlaceLinkPicture();
    e.Skip();
  });
  PlaceLinkPicture();
  // Field 4 gets no text because LinkPicture lies over it.
  const char* texts[6] = {"Время", "Потоки", "Область Группа устройство", "Stage", "", "Режим"};
  for (int i = 0; i < 6; ++i) StatusText(i, texts[i]);

  Bind(wxEVT_CHAR_HOOK, &TFmain::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &TFmain::OnClose, this);
  // TickSoon leaves the timer as a 20 ms one-shot; the first firing turns it back into the steady
  // one-second timer. This is done before the tick: if the tick itself calls TickSoon, the new
  // one-shot survives instead of being overwritten by the 1000 ms start.
  refresh_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (refresh_timer_.IsOneShot()) refresh_timer_.Start(1000);
    TimerRefreshTimer();
  });
  house_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { HousekeepingStep(); });
  TimerRecv.Bind(wxEVT_TIMER, [](wxTimerEvent&) { TimerRecvTimer(); });
  UPDSenderTimer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { UPDSenderTimerTimer(); });
  UPSUPDSender.Bind(wxEVT_TIMER, [](wxTimerEvent&) { UPSUPDSenderTimer(); });
  SaveTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { journals_->SaveTimerTimer(); });
  // A true result starts the 70-second timer. The IsRunning test keeps a further true result from
  // restarting the countdown, which could otherwise be put off again and again.
  RegTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (journals_->RegTimerTimer() && !QTimer111.IsRunning()) QTimer111.Start(70000);
  });
  // The timer repeats until QTimer111Timer returns false. After that RegTimer can start it anew.
  QTimer111.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (!journals_->QTimer111Timer()) QTimer111.Stop();
  });
  // Housekeeping runs from construction on, independently of the refresh timer, so deletions
  // proceed even when no tick is running.
  house_timer_.Start(100);
  // The node window is passed as a function rather than a reference, so that making the links does
  // not build it. ItemOf is passed the same way, because tree items change with the model.
  node_links_ = std::make_unique<NodeWindowLinks>([this]() -> TFDEVpars& { return NodeWindow(); }, *MainTree,
                                                  *ScrollBox,
                                                  [this](int n) { return ItemOf({TreeRefKind::Node, n, 0}); });
  AlarmGrid->on_node_opened = [this](int n) { node_links_->OpenFromAlarm(n); };
  // What the settings' OK applies to the node window.
  ConfigHooks().on_only_alarms_off = [this] {
    if (FDEVpars) FDEVpars->ResetSize();
  };
  ConfigHooks().on_fonts_changed = [this] {
    if (FDEVpars) FDEVpars->ApplyTableFont();
  };
  // ShowAdmin works on the menu bar and the tool bar, so both must be built. The root is expanded
  // after SyncTree because an item without children cannot be opened.
  ShowAdmin();
  SyncTree();
  MainTree->Expand(TREE_ROOT);
  Centre();
}

// Timers stop first, since their handlers use members that are about to go. Then the global
// pointers and hooks that refer to this window are reset, so that code running later finds null
// instead of a destroyed object.
TFmain::~TFmain() {
  refresh_timer_.Stop();
  house_timer_.Stop();
  StopRunTimers();
  if (desk_) desk_->StopAlarmSound();
  SetMapView(nullptr);
  SetPollControl(nullptr);
  SetStationNotify(nullptr);
  SetJournal(nullptr);
  journals::SetStationJournals(nullptr);
  NoRightsHook = nullptr;
  ConfigHooks() = {};
  // The menu bar deletes the menus attached to it. One that ShowAdmin has taken off belongs to
  // nobody and must be deleted here; deleting it while attached would free it twice.
  if (MenuMonParam && MenuMonParam->GetMenuBar() == nullptr) delete MenuMonParam;  // off the bar
}

// ---------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------

void TFmain::BuildMenus() {
  // The frame takes the bar over at SetMenuBar and the bar owns its menus. The part of a caption
  // after the tab is the shortcut, which wx handles itself.
  Menu = new wxMenuBar;
  auto* file = new wxMenu;
  file->Append(ID_CreateNew, W("Новая карта\tCtrl+N"));
  file->Append(ID_SaveMap, W("Сохранить карту как..."));
  file->Append(ID_SaveDefault, W("Сохранить карту как default\tCtrl+S"));
  file->Append(ID_OpenMap, W("Открыть карту\tCtrl+O"));
  file->Append(ID_OpenMapADD, W("Добавить карту"));
  file->AppendSeparator();
  file->Append(ID_MenuExit, W("Выход"));
  Menu->Append(file, W("Файл      "));
  auto* mon = new wxMenu;
  mon->Append(ID_MenuOpros, W("Настройки программы"));
  mon->Append(ID_ShowStatMenu, W("Просмотр параметров устройств\tCtrl+C"));
  mon->Append(ID_SearchMenu, W("Поиск KT71-DSL-3U устройств в сети\tCtrl+F"));
  Menu->Append(mon, W("Параметры мониторинга"));
  // Kept because ShowAdmin removes this menu from the bar and later inserts the same object again.
  MenuMonParam = mon;
  auto* utils = new wxMenu;
  utils->Append(ID_LogView, W("Просмотр логов"));
  utils->Append(ID_Gleanix, W("Сбор конфигураций 3U"));
  utils->Append(ID_Jibcraft, W("Jibcraft"));
  Menu->Append(utils, W("Утилиты"));
  auto* login = new wxMenu;
  login->Append(ID_LoginBtn, W("Смена пользователя"));
  Menu->Append(login, W("Смена пользователя"));
  auto* help = new wxMenu;
  help->Append(ID_Help, W("Справка\tF1"));
  help->Append(ID_About, W("О программе..."));
  Menu->Append(help, "?");
  SetMenuBar(Menu);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { CreateNewClick(); }, ID_CreateNew);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { SaveMapClick(); }, ID_SaveMap);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { SaveDefaultClick(); }, ID_SaveDefault);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenMapClick(); }, ID_OpenMap);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenMapADDClick(); }, ID_OpenMapADD);
  // Close rather than Destroy, so that the menu item goes through OnClose and its question like
  // the window's own close button.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, ID_MenuExit);
  // CallAfter lets the menu event finish before the login starts, so its work does not run inside
  // the menu handler.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { CallAfter([this] { LoginBtnClick(); }); }, ID_LoginBtn);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { N3Click(); }, ID_About);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { MenuOprosClick(*this); }, ID_MenuOpros);
  node_commands_->BindMainMenu(ID_LogView, ID_Gleanix, ID_Jibcraft, ID_Help);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { ButFindClick(); }, ID_SearchMenu);
  // Rights are tested again when the command runs, in addition to the menu being taken off the bar
  // for a user without them.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (CheckAdmin()) views_->ShowStat();
  }, ID_ShowStatMenu);
}

// Tools and controls are added first, then Realize lays them out, and the initial states are set
// last. A tool added after Realize would need another Realize to show up.
void TFmain::BuildToolBar(wxWindow* parent, wxSizer* sizer) {
  ToolBar = new wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
  ToolBar->AddCheckTool(ID_MapEdit, "", ToolBitmap(ToolGlyph::MapEdit), wxNullBitmap,
                        W("Вкл/Выкл режим редактирования карт"));
  ToolBar->AddCheckTool(ID_ShowLabel, "", ToolBitmap(ToolGlyph::ShowLabel), wxNullBitmap, W("Показать/Скрыть метки"));
  ToolBar->AddTool(ID_ExpandMap, "", ToolBitmap(ToolGlyph::ExpandMap), W("Развернуть карту области"));
  ToolBar->AddSeparator();
  ToolBar->AddTool(ID_BgBtn, "", ToolBitmap(ToolGlyph::Background), W("Назначить изображение карте устройств"),
                   wxITEM_DROPDOWN);
  auto* bg_menu = new wxMenu;
  bg_menu->Append(ID_OpenImg, W("Открыть изображение"));
  bg_menu->Append(ID_ClrImg, W("Очистить изображение"));
  ToolBar->SetDropdownMenu(ID_BgBtn, bg_menu);
  ToolBar->AddTool(ID_Scope, "", ToolBitmap(ToolGlyph::Scale), W("Масштаб"), wxITEM_DROPDOWN);
  auto* scope = new wxMenu;
  scope->Append(wxID_ANY, "0.5x");
  scope->Append(wxID_ANY, "1x");
  scope->Append(wxID_ANY, "2x");
  ToolBar->SetDropdownMenu(ID_Scope, scope);
  ToolBar->EnableTool(ID_Scope, false);
  ToolBar->AddSeparator();
  ToolBar->AddControl(new wxStaticText(ToolBar, wxID_ANY, W("Стат.параметр: ")));
  const wxString dash[] = {"---"};
  BrdBox = new wxComboBox(ToolBar, wxID_ANY, "---", wxDefaultPosition, wxSize(120, -1), 1, dash, wxCB_READONLY);
  PrmBox = new wxComboBox(ToolBar, wxID_ANY, "---", wxDefaultPosition, wxSize(120, -1), 1, dash, wxCB_READONLY);
  ToolBar->AddControl(BrdBox);
  ToolBar->AddControl(PrmBox);
  ToolBar->AddControl(new wxButton(ToolBar, ID_ShowLabBtn, W("Отобразить")));
  ToolBar->AddTool(ID_ClrLog, "", ToolBitmap(ToolGlyph::ClearLog), W("Очистить лог"));
  ToolBar->Realize();
  // The button starts in the state MAP_EDIT already has. ToggleTool sends no event, so flag and
  // button have to be kept equal by hand here and in ShowAdmin.
  ToolBar->ToggleTool(ID_MapEdit, MAP_EDIT);
  // Off until a group is current; ShowMaps and ShowAdmin decide when it is enabled.
  ToolBar->EnableTool(ID_BgBtn, false);
  sizer->Add(ToolBar, 0, wxEXPAND);
  ToolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent& e) { MAP_EDIT = e.IsChecked(); }, ID_MapEdit);
  ToolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent& e) { ShowLabelClick(e.IsChecked()); }, ID_ShowLabel);
  ToolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { ButExpandMapClick(); }, ID_ExpandMap);
  ToolBar->Bind(wxEVT_TOOL, [](wxCommandEvent&) {}, ID_BgBtn);  // the button itself does nothing
  ToolBar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { map_editor->ShowLabBtnClick(); }, ID_ShowLabBtn);
  ToolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent&) { desk_->ButClrLOGClick(); }, ID_ClrLog);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenImgClick(); }, ID_OpenImg);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { ClrImgClick(); }, ID_ClrImg);
}

// The panel knows nothing of the map: what its buttons do is given to it as a set of functions. It
// starts hidden, and SetDebugMode shows it.
void TFmain::BuildDebugPanel(wxWindow* parent) {
  TDebugPanel::Actions a;
  a.test = [this] {
    for (int n = 1; n <= DEV_MAX; ++n)
      if (DEVS[n].Used) NODE_CTLS[n].NameLabel.Text = "ttt";
    ScrollBox->Rebuild();
  };
  // Shifts the current group's nodes by the given pixels. Plate and state label are moved here;
  // the name label and the shape are set from the moved node by the two calls that follow. With dx
  // = 5 a plate at Left 100 goes to 105. The canvas is rebuilt once, after the loop.
  a.move = [this](int dx, int dy) {
    if (CUR_GROUP < 0) return;
    for (int n : GROUPS[std::size_t(CUR_GROUP)].Nodes) {
      TNodeCtls& c = NODE_CTLS[n];
      c.Plate.Left += dx;
      c.Plate.Top += dy;
      c.StatLabel.Left += dx;
      c.StatLabel.Top += dy;
      SetCoords(c.Plate, c.NameLabel);
      DEV_SHAPE_SET_COORDS(n);
    }
    ScrollBox->Rebuild();
  };
  a.action_log = [this] { views_->ShowActionLog(); };
  a.alarm_log = [this] { views_->ShowAlarmLog(); };
  a.check_admin = [] { return CheckAdmin(); };
  auto* panel = new TDebugPanel(parent, std::move(a));
  PanelDebug = panel;
  ButTest = panel->ButTest;
  PanelDebug->Hide();
}

// ---------------------------------------------------------------------------------
// Rights and the tick
// ---------------------------------------------------------------------------------

void TFmain::ShowAdmin() {
  // What is allowed is decided in ShowAdminState from the rights and the current group; this
  // method just applies the result. It can be called repeatedly, so each step has to work from the
  // present state of the widgets.
  const TMainMenuState s = ShowAdminState(IS_ADMIN, CUR_GROUP);
  // A user neither sees "Параметры мониторинга" nor reaches its items by their shortcuts:
  // the menu leaves the bar, and its accelerators with it.
  const int mon = Menu->FindMenu(W("Параметры мониторинга"));
  // The menu is inserted when it is missing and removed when it is present, so a second call with
  // the same rights changes nothing. Position 1 puts it back right after the file menu.
  if (s.monparam && mon == wxNOT_FOUND)
    Menu->Insert(1, MenuMonParam, W("Параметры мониторинга"));
  else if (!s.monparam && mon != wxNOT_FOUND)
    Menu->Remove(std::size_t(mon));
  Menu->Enable(ID_CreateNew, s.create_new);
  Menu->Enable(ID_SaveMap, s.save_map);
  Menu->Enable(ID_SaveDefault, s.save_default);
  Menu->Enable(ID_OpenMap, s.open_map);
  Menu->Enable(ID_OpenMapADD, s.open_map_add);
  // Disabling the button alone would leave MAP_EDIT on with no way for the user to switch it off,
  // so flag and button are reset first.
  if (!s.map_edit) {
    MAP_EDIT = false;
    ToolBar->ToggleTool(ID_MapEdit, false);
  }
  ToolBar->EnableTool(ID_MapEdit, s.map_edit);
  ToolBar->EnableTool(ID_BgBtn, s.bg_btn);
}

void TFmain::TimerRefreshTimer() {
  tick_->Run();
  map_editor->Tick();
}
void TFmain::ViewsRefresh() { views_->Refresh(); }

// Field rectangles change with the status bar's size. A field starting at (500, 3) puts the
// picture at (502, 4); if the bar gives no rectangle the picture stays where it was.
void TFmain::PlaceLinkPicture() {
  wxRect r;
  if (GetStatusBar() && GetStatusBar()->GetFieldRect(4, r)) LinkPicture->SetPosition(wxPoint(r.x + 2, r.y + 1));
}

// Finds the field under the mouse by its x position alone. A field at x 0 with width 100 covers 0
// to 99; between fields panel stays -1, and StatusPanelHint is asked with that. Skip lets the bar
// handle the motion as well.
void TFmain::OnStatusMotion(wxMouseEvent& e) {
  int panel = -1;
  wxRect r;
  for (int i = 0; i < 6 && panel < 0; ++i)
    if (GetStatusBar()->GetFieldRect(i, r) && e.GetX() >= r.x && e.GetX() < r.GetRight() + 1) panel = i;
  GetStatusBar()->SetToolTip(W(StatusPanelHint(panel, NO_LAN)));
  e.Skip();
}

// One slice of the deletion work, called by the 100 ms timer. It returns true while more is left,
// so a caller can repeat it until it is done. During a map change doomsday_ makes it call ClearAll
// again as long as areas remain; the first pass that finds AREAS empty calls FinishClear.
bool TFmain::HousekeepingStep() {
  bool busy = false;
  try {
    if (DeletionPending() || doomsday_) Threads_CheckDeletions();
    // Nodes whose polling has ended are taken off the list and destroyed here, on the window's
    // side.
    for (int n : local_poll_.TakeEnded()) Thr_Panel_Destroy(n);
    // The |= form calls both functions whatever the first returns; a short-circuiting || would
    // hold up the areas while nodes are being deleted.
    busy |= DeleteTimerTick();
    busy |= DelAreaTimerTick();
    if (doomsday_) {
      if (!AREAS.empty()) {
        ClearAll();
        busy = true;
      } else {
        FinishClear();
      }
    }
  } catch (const std::exception& e) {
    // The error is logged and the timer goes on, so work still pending is taken up in a later
    // step. FinishClear drops doomsday_ first, so a failure inside it does not make it run again.
    mLog(std::string("Housekeeping: ") + e.what());
  }
  // The tree waits until a pass finds nothing to delete, which spares a rebuild for every node of
  // a large group.
  if (tree_dirty_ && !busy) SyncTree();
  return busy || doomsday_ || DeletionPending();
}

void TFmain::TickSoon() {
  // A waiting 20 ms one-shot is left alone, so a burst of calls cannot keep pushing the tick back.
  // In the other cases the timer is started, even if it was stopped, and its handler then returns
  // it to one second.
  if (!refresh_timer_.IsRunning() || refresh_timer_.GetInterval() != 20) refresh_timer_.StartOnce(20);
}

// ---------------------------------------------------------------------------------
// IMapView
// ---------------------------------------------------------------------------------

void TFmain::StructureChanged() {
  if (exiting_) return;  // the window is hidden for good: no tree to follow the model
  tree_dirty_ = true;
  // Many changes within one event lead to a single queued SyncTree. The flag is tested again
  // inside, because ShowMaps or housekeeping may have brought the tree up to date in the meantime.
  if (!sync_queued_) {
    sync_queued_ = true;
    CallAfter([this] {
      sync_queued_ = false;
      if (tree_dirty_) SyncTree();
    });
  }
}

// Adds the models that the box does not hold yet, comparing case. A model that occurs on several
// nodes is listed once; entries go away when ShowMaps resets the box.
void TFmain::BoardsOfGroup(const std::vector<std::string>& models) {
  for (const std::string& m : models)
    if (BrdBox->FindString(W(m), true) == wxNOT_FOUND) BrdBox->Append(W(m));
}

// The tree is synchronised first, then the caption, tool states and icons are updated, and the
// canvases are rebuilt last. Without a valid group the caption is empty.
void TFmain::ShowMaps() {
  if (tree_dirty_) SyncTree();
  const std::string caption =
      CUR_GROUP >= 0 && CUR_GROUP < int(GROUPS.size()) ? GroupTreeText(CUR_GROUP) : std::string();
  PanelDevsBox->GetStaticBox()->SetLabel(W(caption));
  ToolBar->EnableTool(ID_BgBtn, IS_ADMIN && CUR_GROUP >= 0);
  // The chosen statistic survives a redraw of the same group and is reset when the group changes.
  // Set drops the selection along with the old entries, so "---" has to be selected again.
  if (GR_CHANGED) {
    BrdBox->Set(1, std::array<wxString, 1>{"---"}.data());
    PrmBox->Set(1, std::array<wxString, 1>{"---"}.data());
    BrdBox->SetSelection(0);
    PrmBox->SetSelection(0);
  }
  Groups_Check();
  Nodes_RefreshIcons();
  GrScrollBox->Rebuild();
  ScrollBox->Rebuild();
  // Scrolling comes after Rebuild, when the node's plate is in its new place.
  if (CUR_DEV != 0) ScrollBox->ScrollToNode(CUR_DEV);
}

// The icon is chosen from what the canvas holds after the call, not from the stored path, so a
// picture that did not load is not shown as set.
void TFmain::ShowMapImage(int group) {
  ScrollBox->ShowMapImage(group);
  ToolBar->SetToolNormalBitmap(ID_BgBtn, ToolBitmap(ScrollBox->has_background() ? ToolGlyph::BackgroundSet
                                                                               : ToolGlyph::Background));
}

// The index is not used: SelectCurrentInTree reads the current selection, so the caller has to set
// the CUR_ variables before. SyncTree runs first because a newly added object has no item until
// then. SelectGroup and SelectNode work the same way.
void TFmain::SelectArea(int area) {
  SyncTree();
  SelectCurrentInTree();
  (void)area;
}
void TFmain::SelectGroup(int group) {
  SyncTree();
  SelectCurrentInTree();
  (void)group;
}
void TFmain::SelectNode(int node) {
  SyncTree();
  SelectCurrentInTree();
  (void)node;
}

// Repeated calls with the same value are dropped, so cursor and panel change just on a real
// switch.
void TFmain::SetMapsEnabled(bool enabled) {
  if (enabled == maps_enabled_) return;
  maps_enabled_ = enabled;
  PanelMainDevs->Enable(enabled);
  if (enabled) wxSetCursor(wxNullCursor);
  else wxSetCursor(*wxHOURGLASS_CURSOR);
}

int TFmain::TextWidth(const std::string& text, int font_size, bool bold) {
  return MapTextWidth(text, bold ? 0 : 1, font_size);  // names: the map font; labels: the label font
}

// The window is a child of this frame and is destroyed with it. Code that merely wants to update
// an open window should test FDEVpars, as a call here creates it.
TFDEVpars& TFmain::NodeWindow() {
  // Built when first opened: its tabs and grids are most of a new main window's cost.
  if (!FDEVpars) FDEVpars = new TFDEVpars(this);
  return *FDEVpars;
}

void TFmain::WaitMsg(const std::string& text) {
  // The status bar follows the load as the wait window does: at most every 50 ms (each
  // text is an X round trip), the last one shown once the load is done.
  wait_status_ = text;
  const int64_t now = plat::default_clock().steady_ms();
  if (now - wait_status_ms_ >= 50) {
    wait_status_ms_ = now;
    SetStatusText(W(text), 3);
    wait_status_.clear();
  }
  if (FormWait && FormWait->IsShown()) FormWait->Wait_msg(text);
}

void TFmain::WaitMsgDone() {
  if (!wait_status_.empty()) SetStatusText(W(std::exchange(wait_status_, {})), 3);
  // With the time back at zero, the first text of the next load is shown without waiting.
  wait_status_ms_ = 0;
}

// ---------------------------------------------------------------------------------
// Tree
// ---------------------------------------------------------------------------------

void TFmain::RefreshTreeImages() {
  // While the tree is dirty the stored items may no longer match the model, so images are left to
  // the coming SyncTree.
  if (tree_dirty_) return;
  for (int n = 1; n <= DEV_MAX; ++n) {
    Item& ni = node_items_[std::size_t(n)];
    if (!ni.id.IsOk() || !DEVS[n].Used) continue;
    // NodeTreeImage also gets the present image, so its answer may depend on what is shown now.
    SetItemImage(ni, NodeTreeImage(DEVS[n], ni.image));
  }
  slot_items_.each([&](int n, int s, Item& si) {
    SetItemImage(si, SlotTreeImage(DEVS[n].Slots[s].AlrLevel));
    return true;
  });
  // Groups and areas are looked up by Id, since their indices shift when an earlier one is
  // deleted.
  for (std::size_t g = 0; g < GROUPS.size(); ++g) {
    auto it = group_items_.find(GROUPS[g].Id);
    if (it != group_items_.end()) SetItemImage(it->second, GroupTreeImage(int(g)));
  }
  for (std::size_t a = 0; a < AREAS.size(); ++a) {
    auto it = area_items_.find(AREAS[a].Id);
    if (it != area_items_.end()) SetItemImage(it->second, AreaTreeImage(int(a)));
  }
}

// Turns a tree item into a model reference. Areas and groups are stored by Id and translated to
// their present index here; a node is stored by its number, which needs no translation. An invalid
// item or one without data gives an empty reference.
TTreeRef TFmain::RefOf(const wxTreeItemId& item) const {
  if (!item.IsOk()) return {};
  auto* d = dynamic_cast<TreeData*>(MainTree->GetItemData(item));
  if (!d) return {};
  switch (d->kind) {
    case TreeRefKind::Area: return {TreeRefKind::Area, Find_Area_ById(d->id), 0};
    case TreeRefKind::Group: return {TreeRefKind::Group, Find_Group_ById(d->id), 0};
    case TreeRefKind::Node: return {TreeRefKind::Node, int(d->id), 0};
    case TreeRefKind::Slot: return {TreeRefKind::Slot, int(d->id), d->slot};
    case TreeRefKind::Root: return {TreeRefKind::Root, 0, 0};
    default: return {};
  }
}

// The reverse of RefOf. Areas and groups count from 0, nodes from 1 to DEV_MAX, so node 0, meaning
// no node, falls through. What has no item gives an invalid id, which callers must test with IsOk.
wxTreeItemId TFmain::ItemOf(const TTreeRef& r) const {
  switch (r.kind) {
    case TreeRefKind::Area:
      if (r.index >= 0 && r.index < int(AREAS.size())) {
        auto it = area_items_.find(AREAS[std::size_t(r.index)].Id);
        if (it != area_items_.end()) return it->second.id;
      }
      break;
    case TreeRefKind::Group:
      if (r.index >= 0 && r.index < int(GROUPS.size())) {
        auto it = group_items_.find(GROUPS[std::size_t(r.index)].Id);
        if (it != group_items_.end()) return it->second.id;
      }
      break;
    case TreeRefKind::Node:
      if (r.index >= 1 && r.index <= DEV_MAX) return node_items_[std::size_t(r.index)].id;
      break;
    case TreeRefKind::Slot: {
      if (const Item* si = slot_items_.find(r.index, r.slot)) return si->id;
      break;
    }
    case TreeRefKind::Root:
      return TREE_ROOT;
    default:
      break;
  }
  return {};
}

void TFmain::SelectCurrentInTree() {
  const wxTreeItemId item = ItemOf(CurrentTreeRef());
  if (!item.IsOk()) return;
  // Selecting an item in code raises the same event as a click. The guard makes OnTreeSelChanged
  // ignore it; otherwise the selection would run MainTreeClick again. The old value is restored
  // instead of false, so a nested call does not lift an outer guard.
  const bool guard = tree_guard_;
  tree_guard_ = true;
  MainTree->SelectItem(item);
  MainTree->EnsureVisible(item);
  tree_guard_ = guard;
}

void TFmain::OnTreeSelChanged(wxTreeEvent& e) {
  if (tree_guard_) return;
  MainTreeClick(RefOf(e.GetItem()));
}

TMenuResult TFmain::TreeMenuNow() {
  // Building the menu can also ask for the current node's alarm mask to be lifted. That happens
  // here, before the menu is shown and whatever the user then picks.
  TMenuResult r = BuildTreeMenu(TreeMenuInput());
  if (r.clear_alr_masked && CUR_DEV != 0) DEVS[CUR_DEV].AlrMasked = false;
  return r;
}

// The selection is made under the guard and MainTreeClick is then called directly. It therefore
// runs once both for a new item, whose event is ignored, and for one already selected, which would
// raise none. An invalid item gives a menu that does not open.
TMenuResult TFmain::TreeRightClick(const wxTreeItemId& item) {
  if (!item.IsOk()) return TMenuResult{false, false, {}};
  const bool guard = tree_guard_;
  tree_guard_ = true;
  MainTree->SelectItem(item);
  tree_guard_ = guard;
  MainTreeClick(RefOf(item));
  return TreeMenuNow();
}

void TFmain::OnTreeRightClick(wxTreeEvent& e) {
  const TMenuResult r = TreeRightClick(e.GetItem());
  if (!r.open) return;
  const wxPoint screen = MainTree->ClientToScreen(e.GetPoint());
  // Node 0 and group -1 mean no plate was clicked: commands of the tree menu work on the current
  // selection.
  ShowMenu(r, 0, -1, screen);
}

void TFmain::MapSelectionChanged() { SelectCurrentInTree(); }
void TFmain::FocusTree() { MainTree->SetFocus(); }
// Shows the drop position on the debug panel's button, for example "120,45".
void TFmain::PlateDropped(int left, int top) {
  ButTest->SetLabel(W(std::to_string(left) + "," + std::to_string(top)));
}

// ---------------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------------

void TFmain::AppendEntries(wxMenu* menu, const std::vector<TMenuEntry>& items, int node, int group) {
  // Fills the menu recursively. A leaf gets the id ID_PopupBase plus its index in menu_actions_,
  // counted on through submenus: with two actions stored, the next entry becomes ID_PopupBase + 2.
  // Separators and submenu headers take no number.
  for (const auto& e : items) {
    if (e.id == MenuId::LinkSep) {
      menu->AppendSeparator();
      continue;
    }
    if (!e.sub.empty()) {
      auto* sub = new wxMenu;
      AppendEntries(sub, e.sub, node, group);
      menu->AppendSubMenu(sub, W(e.caption));
      continue;
    }
    const int id = ID_PopupBase + int(menu_actions_.size());
    // Id and tag are copied for the lambda, so that it does not depend on the entry list when it
    // runs.
    const MenuId mid = e.id;
    const int tag = e.tag;
    menu_actions_.push_back([this, mid, tag, node, group] { DoCommand(mid, tag, node, group); });
    menu->Append(id, W(e.caption));
  }
}

void TFmain::ShowMenu(const TMenuResult& r, int node, int group, const wxPoint& screen) {
  // The count is recorded before the tests, so it is available even when the popup is suppressed
  // by popups_enabled.
  last_popup_items = int(r.items.size());
  if (!r.open || r.items.empty() || !popups_enabled) return;
  // Numbering starts again from ID_PopupBase for this menu, so the old actions have to go first.
  menu_actions_.clear();
  wxMenu menu;
  AppendEntries(&menu, r.items, node, group);
  const int chosen = GetPopupMenuSelectionFromUser(menu, ScreenToClient(screen));
  // A menu closed without a choice returns an id outside this range, and nothing is run.
  if (chosen >= ID_PopupBase && chosen < ID_PopupBase + int(menu_actions_.size())) {
    // Works on a copy: a command that opens another popup clears menu_actions_, which would
    // destroy the function while it is running.
    auto action = menu_actions_[std::size_t(chosen - ID_PopupBase)];
    action();
  }
}

void TFmain::NodePlateMenu(int node, const wxPoint& screen) {
  const TMenuInput in = NodeMenuInput(node);
  // The alarm submenu's data is handed over before the popup opens, because a chosen entry is
  // carried out while ShowMenu is still running.
  node_commands_->actions().KeepAlarmMenu(node, in.alr_menu);
  TMenuResult r = BuildPlateMenu(in);
  if (r.clear_alr_masked) DEVS[node].AlrMasked = false;
  ShowMenu(r, node, -1, screen);
}

void TFmain::GroupPlateMenu(int group, const wxPoint& screen) {
  // The clicked group becomes the current selection before the menu is built, so commands that go
  // by CUR_GROUP mean this plate. Clearing CUR_DEV keeps a node selected earlier from taking
  // precedence.
  CUR_DEV = 0;
  CUR_GROUP = group;
  ShowMenu(BuildPlateMenu(GroupMenuInput(group)), 0, group, screen);
}

// Menu of an empty place on a map. The screen point says where the popup opens, the logical point
// where the new plate goes. A group needs a current area and a node a current group, so without
// one there is no menu.
void TFmain::MapMenu(bool area_map, const wxPoint& logical, const wxPoint& screen) {
  if (!IS_ADMIN) return;
  if (area_map ? CUR_AREA < 0 : CUR_GROUP < 0) return;
  wxMenu menu;
  menu.Append(ID_PopupBase, W(area_map ? "Добавить группу" : "Добавить узел"));
  last_popup_items = 1;
  if (!popups_enabled) return;
  if (GetPopupMenuSelectionFromUser(menu, ScreenToClient(screen)) != ID_PopupBase) return;
  if (area_map) TM_Add_GROUPClick(logical.x, logical.y);
  else ButAddThrClick(logical.x, logical.y);
}

// Tree entries (TM_) act on the current selection, plate entries (CM_) on the node or group whose
// plate was clicked. For a plate one of the two is given: node above 0, or node 0 with a group
// index.
void TFmain::DoCommand(MenuId id, int tag, int node, int group) {
  switch (id) {
    case MenuId::TM_Add_Area: TM_Add_AreaClick(); break;
    case MenuId::TM_Add_GROUP: TM_Add_GROUPClick(); break;
    case MenuId::TM_Add_NODE: ButAddThrClick(); break;
    case MenuId::TM_MenuDel: TM_MenuDelClick(); break;
    case MenuId::CM_Delete_node: CM_Delete_nodeClick(node, group); break;
    case MenuId::TM_CloneDev: CloneClick(CUR_DEV); break;
    case MenuId::CM_CloneDev: CloneClick(node); break;
    case MenuId::CM_ShowParamNode: CUR_DEV = node; node_links_->OpenSelected(); break;
    case MenuId::TM_MenuRename:
      if (CUR_DEV != 0) EditNodeClick(CUR_DEV);
      else TreeEdit->RenameClick();
      break;
    case MenuId::CM_Rename_node:
      if (node != 0) EditNodeClick(node);
      else if ((CUR_GROUP = group) >= 0) TreeEdit->RenameClick();
      break;
    case MenuId::LinkKind: case MenuId::CM_AddLabel: map_editor->Command(id, tag, node, group); break;
    default:
      node_commands_->Do(id, tag, node);  // submenu headers and separators do nothing
      break;
  }
}

// ---------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------

bool TFmain::ValidNewName(const std::string& raw, bool area) {
  // An empty refusal means the name is accepted; otherwise its text is shown to the user as the
  // reason.
  const std::string refusal = NameRefusal(raw, area);
  if (!refusal.empty()) Ui().Message(this, refusal, "3U-OVERWARDEN", BoxIcon::Warning);
  return refusal.empty();
}

void TFmain::TM_Add_AreaClick() {
  // Rights, input and name check come before the first change, so a cancelled or refused entry
  // leaves the map as it was. The same order holds for groups.
  if (!CheckAdmin()) return;
  std::string name = NextAreaName();
  if (!Ui().Input(this, "Добавление области", "Введите название области", name)) return;
  if (!ValidNewName(name, true)) return;
  AddArea(name);
  MAP_MODIFIED = true;
  Journal().WriteAction("Область \"" + name + "\" добавлена");
}

void TFmain::TM_Add_GROUPClick(int left, int top) {
  if (!CheckAdmin()) return;
  std::string name = NextGroupName();
  if (!Ui().Input(this, "Добавление группы", "Введите название группы", name)) return;
  if (!ValidNewName(name, false)) return;
  // A negative coordinate means that no place was pointed at. The next grid place is then taken
  // from the number of groups: with three present, index 3.
  if (left < 0 || top < 0) {
    const TPoint p = GridPlace(int(GROUPS.size()), T_PlateGroup.Width, T_PlateGroup.Height);
    left = p.x;
    top = p.y;
  }
  // Group_Add takes top before left, the reverse of this method's own parameters.
  Group_Add(name, top, left, "");
  MAP_MODIFIED = true;
  Journal().WriteAction("Группа \"" + name + "\" добавлена");
}

void TFmain::ButAddThrClick(int left, int top) {
  if (!CheckAdmin()) return;
  // 0 means that no node number is free; the dialog is then not opened.
  const int n = Thread_FindNew();
  if (n == 0) {
    mLog("Нет свободных потоков", true);
    return;
  }
  ADD_DEV_NUM = n;
  if (left < 0 || top < 0) {
    // Nodes count from 1 and grid places from 0, so node 1 gets place 0.
    const TPoint p = GridPlace(n - 1, T_PlateThread.Width, T_PlateThread.Height);
    left = p.x;
    top = p.y;
  }
  ADD_DEV_LEFT = left;
  ADD_DEV_TOP = top;
  // Number, place and edit index reach the dialog through globals, so they must be set before
  // F_Show.
  EDIT_INDEX = 0;
  if (!add_form_) add_form_ = std::make_unique<TAddForm>(this);
  add_form_->F_Show();
  Ui().ShowModal(*add_form_);
  // Brings the next refresh forward to about 20 ms, so a new node need not wait for the one-second
  // tick.
  TickSoon();
}

void TFmain::ButFindClick() {
  if (!CheckAdmin()) return;
  // Opens the node dialog from within the search window. The lambda reads add_form_ when it runs,
  // so it is enough that the form is created before IPForm is shown.
  auto node_dialog = [this] {
    add_form_->F_Show();
    Ui().ShowModal(*add_form_);
  };
  if (!IPForm) IPForm = new TIPForm(this, node_dialog, LoadScanSettings());
  if (!add_form_) add_form_ = std::make_unique<TAddForm>(this);
  IPForm->FormShow();
  Ui().ShowModal(*IPForm);
  IPForm->CancelScan();  // a scan does not outlive its window
  TickSoon();
}

// EditEntryBegin and EditEntryEnd enclose the modal dialog, and the value from the first must
// reach the second. Map and tree are refreshed afterwards however the dialog ended.
void TFmain::EditNodeClick(int node) {
  if (!CheckAdmin()) return;
  if (node < 1 || node > DEV_MAX || !DEVS[node].Used) return;
  const TEditEntry e = EditEntryBegin(node);
  if (!add_form_) add_form_ = std::make_unique<TAddForm>(this);
  add_form_->F_Show();
  Ui().ShowModal(*add_form_);
  EditEntryEnd(e);
  ScrollBox->Rebuild();
  StructureChanged();
}

// Deletes the innermost current object: the node if there is one, else the group, else the area. A
// node is merely asked to end here; housekeeping destroys it once its polling has stopped.
void TFmain::TM_MenuDelClick() {
  if (!CheckAdmin()) return;
  if (Ui().Ask(this, "Подтвердите удаление", "Подтверждение", false) != Answer::Yes) return;
  if (CUR_DEV != 0) {
    PollControl().NeedDest(CUR_DEV);
    Journal().WriteLogAct(CUR_DEV, "Устройство удалено");
  } else if (CUR_GROUP >= 0) {
    Group_Delete(CUR_GROUP);
    Journal().WriteAction("Группа удалена");
  } else if (CUR_AREA >= 0) {
    Area_Delete(CUR_AREA);
    Journal().WriteAction("Область удалена");
  }
  StructureChanged();
  TickSoon();
  MAP_MODIFIED = true;
}

// Like the tree's delete, but for the clicked plate: the target comes from the arguments instead
// of the current selection.
void TFmain::CM_Delete_nodeClick(int node, int group) {
  if (!CheckAdmin()) return;
  if (Ui().Ask(this, "Подтвердите удаление", "Подтверждение", false) != Answer::Yes) return;
  if (node != 0) {
    PollControl().NeedDest(node);
    Journal().WriteLogAct(node, "Устройство удалено");
  } else if (group >= 0) {
    CUR_GROUP = group;
    Group_Delete(group);
    Journal().WriteAction("Группа удалена");
  }
  StructureChanged();
  MAP_MODIFIED = true;
}

void TFmain::CloneClick(int node) {
  if (!CheckAdmin()) return;
  // Also covers a call with no node selected, as CUR_DEV is then 0.
  if (node < 1 || node > DEV_MAX || !DEVS[node].Used) return;
  Clone(node);
  MAP_MODIFIED = true;
}

// True means that the caller may go on. An unchanged map asks nothing, No goes on without saving,
// and cancelling the question stops the command.
bool TFmain::AskSaveBeforeClear(const char* question) {
  if (!MAP_MODIFIED) return true;
  switch (Ui().Ask(this, question, "3U-OVERWARDEN", true)) {
    case Answer::Yes: return SaveMapClick() || true;
    case Answer::No: return true;
    default: return false;
  }
}

void TFmain::CreateNewClick() {
  if (!CheckAdmin()) return;
  if (!AskSaveBeforeClear("Сохранить текущую карту?")) return;
  MAP_MODIFIED = false;
  // Tells FinishClear to start an empty map. The pending path is emptied too, since FinishClear
  // looks at it first and would open that file instead.
  new_map_pending_ = true;
  pending_open_.clear();
  ClearAll();
  doomsday_ = true;
}

void TFmain::OpenMapClick() {
  if (!CheckAdmin()) return;
  if (!AskSaveBeforeClear("Сохранить текущую карту?")) return;
  const std::string path =
      Ui().OpenFile(this, "Открыть конфигурацию карты", "Файл конфигурации (*.ini)|*.ini", "ini");
  if (path.empty()) return;
  // Stored for FinishClear, as the file can be read once the old map is gone.
  pending_open_ = path;
  new_map_pending_ = false;
  if (FormWait) {  // the nodes of the old map go first, each listed while it goes
    WAIT_MODE = 2;
    FormWait->FormShow();
    Ui().ShowModal(*FormWait);
  }
  ClearAll();
  MAP_LOADING = true;
  // Set after the wait window has closed. Housekeeping goes on during its modal loop, and with the
  // flag set earlier it could reach FinishClear and load the new file from inside that loop.
  doomsday_ = true;
}

void TFmain::FinishClear() {
  // Cleared first, so that a housekeeping step run by a nested event loop, such as an error box
  // during the load, does not enter here again.
  doomsday_ = false;
  desk_->grid().Clear();  // the old map's alarms go with it
  desk_->ClearBlink();
  MAP_SCALE = 1.0;
  // These point into the map that has just been removed and must not carry over to the next one,
  // where the same numbers would mean other objects.
  CUR_AREA = -1;
  CUR_GROUP = -1;
  CUR_DEV = 0;
  CUR_SLOT = 0;
  if (!pending_open_.empty()) {
    // The exchange empties pending_open_ before the file is opened, so a failed load is not
    // repeated.
    const std::string path = std::exchange(pending_open_, {});
    MAP_LOADING = false;
    OpenMapFile(path);
    Journal().WriteAction("Загружена другая карта");
  } else if (new_map_pending_) {
    new_map_pending_ = false;
    MAP_MODIFIED = false;
    BeginEmptyMap();
    Journal().WriteAction("Создана новая карта");
  }
}

TMapLoadResult TFmain::OpenMapFile(const std::string& path) {
  // The window is disabled while the file is read and enabled again whatever happens.
  struct Enable {
    wxWindow* w;
    TFormWait* wait;
    // Runs on a normal return and on an exception alike, so the panel cannot stay disabled.
    ~Enable() {
      w->Enable(true);
      if (wait) wait->EndLoad();
    }
  } enable{PanelMainDevs, FormWait};
  PanelMainDevs->Enable(false);
  if (FormWait) FormWait->BeginLoad();
  wxBusyCursor busy;
  const TMapLoadResult r = LoadFile(path);
  WaitMsgDone();
  if (!r.ok) Ui().Message(this, "Карта не прочитана: " + path + "\n" + r.err, "3U-OVERWARDEN", BoxIcon::Error);
  // Done after a failed load too: tree, maps and title have to show what the model holds now, not
  // the map before it.
  SyncTree();
  SelectCurrentInTree();
  ShowMapImage(CUR_GROUP);
  ShowMaps();
  SetTitle(W(MainCaption()));
  return r;
}

void TFmain::BeginEmptyMap() {
  MAP_PATH = "Безымянный.ini";
  AddArea("Область 1");
  // Set after AddArea, so the counters match a map with one area and no group whatever adding did
  // to them. MAP_MODIFIED is cleared here for the same reason: the starting area is not a change
  // by the user.
  GROUP_COUNTER = 0;
  AREA_COUNTER = 1;
  MAP_MODIFIED = false;
  SyncTree();
  MainTree->Expand(TREE_ROOT);
  SetTitle(W(MainCaption()));
}

// False covers missing rights, a cancelled dialog and a failed write; only the last shows a
// message here. The maps are scrolled to their origin once a path is chosen, so cancelling leaves
// the view where it was.
bool TFmain::SaveMapClick() {
  if (!CheckAdmin()) return false;
  const std::string path =
      Ui().SaveFile(this, "Сохранить конфигурацию карты", "Файл конфигурации карты (*.ini)|*.ini", "ini");
  if (path.empty()) return false;
  GrScrollBox->Scroll(0, 0);
  ScrollBox->Scroll(0, 0);
  std::string err;
  if (!SavingMap(path, &err)) {
    Ui().Message(this, "Карта не сохранена: " + path + "\n" + err, "3U-OVERWARDEN", BoxIcon::Error);
    return false;
  }
  SetTitle(W(MainCaption()));
  return true;
}

bool TFmain::SaveDefaultClick() {
  if (!CheckAdmin()) return false;
  // The fixed file in the program's folder, written without asking for a name.
  const std::string path = PROG_DIR + "default.ini";
  std::string err;
  if (!SavingMap(path, &err)) {
    Ui().Message(this, "Карта не сохранена: " + path + "\n" + err, "3U-OVERWARDEN", BoxIcon::Error);
    return false;
  }
  SetTitle(W(MainCaption()));
  return true;
}

void TFmain::OpenMapADDClick() {
  // Everybody's: a merge only adds to the map on screen and changes no saved file.
  const std::string path =
      Ui().OpenFile(this, "Открыть конфигурацию карты", "Файл конфигурации (*.ini)|*.ini", "ini");
  if (path.empty()) return;
  struct Enable {
    wxWindow* w;
    TFormWait* wait;
    ~Enable() {
      w->Enable(true);
      if (wait) wait->EndLoad();
    }
  } enable{PanelMainDevs, FormWait};
  PanelMainDevs->Enable(false);
  if (FormWait) FormWait->BeginLoad();
  const TMapLoadResult r = LoadFileADD(path);
  WaitMsgDone();
  if (!r.ok) Ui().Message(this, "Карта не прочитана: " + path + "\n" + r.err, "3U-OVERWARDEN", BoxIcon::Error);
  // The current selection is kept, so tree and maps are refreshed without the selection steps of
  // OpenMapFile.
  SyncTree();
  ShowMaps();
  SetTitle(W(MainCaption()));
}

void TFmain::OpenImgClick() {
  if (!CheckAdmin() || CUR_GROUP < 0) return;
  const std::string path = Ui().OpenFile(this, "Открыть изображение", "Pics (bmp&jpg)|*.bmp;*.jpg;*.png", "");
  if (path.empty()) return;
  std::string err;
  // The picture is loaded as a test first, so an unreadable file leaves the group's present
  // background in place.
  if (!TMapCanvas::PIC_Load(path, err)) {
    Ui().Message(this, "Изображение не может быть загружено.\n" + err, "3U-OVERWARDEN", BoxIcon::Error);
    return;
  }
  GROUPS[std::size_t(CUR_GROUP)].BG = path;
  ShowMapImage(CUR_GROUP);
  MAP_MODIFIED = true;
}

void TFmain::ClrImgClick() {
  if (!CheckAdmin() || CUR_GROUP < 0) return;
  TStructGr& g = GROUPS[std::size_t(CUR_GROUP)];
  // Clearing a group that had no picture does not mark the map as changed.
  if (!g.BG.empty()) MAP_MODIFIED = true;
  g.BG.clear();
  ShowMapImage(CUR_GROUP);
}

void TFmain::ShowLabelClick(bool down) {
  // Tells ShowMaps that the group is the same, so the chosen board and parameter are kept while
  // the labels are switched.
  GR_CHANGED = false;
  SHOW_LABELS = down;
  ToolBar->ToggleTool(ID_ShowLabel, down);
  Devs_Click();
}

void TFmain::ButExpandMapClick() {
  // A sash below 5 means the side panes are folded, as folding puts it at 4. With a bottom
  // splitter 600 pixels high its sash goes to 596 when folding and to 470 when unfolding, which
  // leaves 130 pixels for the alarms.
  if (SplitterTree->GetSashPosition() < 5) {
    SplitterTree->SetSashPosition(240);
    SplitMap->SetSashPosition(200);
    SplitterBot->SetSashPosition(SplitterBot->GetClientSize().y - 130);
  } else {
    SplitterTree->SetSashPosition(4);
    SplitMap->SetSashPosition(4);
    SplitterBot->SetSashPosition(SplitterBot->GetClientSize().y - 4);
  }
}

void TFmain::SetDebugMode(bool on) {
  DEBUG_MODE = on;
  MemoLog->SetMinSize(wxSize(-1, on ? 300 : 1));
  MemoLog->Show(on);
  if (on) ShowWaitingMemo();
  PanelDebug->Show(on);
  MemoLog->GetParent()->Layout();
  PanelDevs->Layout();
  // 430 is the memo's 300 pixels plus the usual 130 of the alarm grid. A height of 700 puts the
  // sash at 270; at 500 the result would be 70, so the maps keep 100.
  if (on) SplitterBot->SetSashPosition(std::max(100, SplitterBot->GetClientSize().y - 430));
}

void TFmain::SnapShoot(const wxBitmap& shot) {
  if (!shot.IsOk()) return;
  time_t now = time(nullptr);
  tm lt{};
  localtime_r(&now, &lt);
  // localtime_r counts years from 1900 and months from 0, hence the two additions below.
  const std::string folder = PROG_DIR + "scr/";
  const std::string path = folder +
                           ScreenshotName(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec) +
                           ".jpg";
  // A failure to make the folder is not reported on its own: SaveFile then fails and the user gets
  // that message.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!shot.ConvertToImage().SaveFile(W(path), wxBITMAP_TYPE_JPEG)) {
    Ui().Message(this, "Снимок экрана не сохранен: " + path, "3U-OVERWARDEN", BoxIcon::Error);
    return;
  }
  Ui().Message(this, "Файл сохранен: " + path, "3U-OVERWARDEN", BoxIcon::Info);
}

void TFmain::OnCharHook(wxKeyEvent& e) {
  // Other keys are skipped so that they reach the focused control and the shortcuts.
  if (e.GetKeyCode() != WXK_PRINT && e.GetKeyCode() != WXK_SNAPSHOT) {
    e.Skip();
    return;
  }
  // The picture comes from the clipboard, where the system's Print key puts it, not from the
  // screen. Without a bitmap there the key does nothing.
  wxBitmap shot;
  if (wxTheClipboard->Open()) {
    if (wxTheClipboard->IsSupported(wxDF_BITMAP)) {
      wxBitmapDataObject data;
      if (wxTheClipboard->GetData(data)) shot = data.GetBitmap();
    }
    wxTheClipboard->Close();
  }
  // Saving ends in a message box, so it is put off until the key event is finished and the
  // clipboard is closed.
  if (shot.IsOk()) CallAfter([this, shot] { SnapShoot(shot); });
}

void TFmain::OnClose(wxCloseEvent& e) {
  // The shutdown work is already done in this case, so the question and FormClose are not
  // repeated.
  if (closing_done_) {
    Destroy();
    return;
  }
  if (login_showing_) {
    // The login form's loop ends first; the close comes again after it.
    if (LoginForm && LoginForm->IsModal()) LoginForm->EndModal(wxID_CANCEL);
    // Remembers the postponed close: 1 for one that may be vetoed, 2 for a forced one, so it can
    // be repeated the same way. Destroying the window now would pull it from under the running
    // login loop.
    close_after_login_ = e.CanVeto() ? 1 : 2;
    if (e.CanVeto()) e.Veto();
    return;
  }
  // The user is asked just when the close can still be refused; a forced close goes straight to
  // FormClose.
  if (e.CanVeto() && !FormCloseQuery()) {
    e.Veto();
    return;
  }
  // The shutdown work comes before Destroy, while the window and its members still exist.
  FormClose();
  Destroy();
}
