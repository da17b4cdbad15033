// The main window TFmain: the navigation tree, the area map and the group map with their
// tool bar, the debug memo and panel, the place of the alarm grid, the status bar and the
// menus. It is the view of the map model (IMapView) and the station's side of the engine's
// notification interface.
//
// The 1 s tick of the station calls TimerRefreshTimer (the display part of the tick:
// tree images, plate colours, group marks, status bar, debug memo, caption mark); a
// 100 ms housekeeping timer drives the deferred deletions and the map clearing.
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

#include "add_form.h"
#include "images.h"
#include "map_canvas.h"
#include "map_file.h"
#include "map_menus.h"
#include "map_model.h"
#include "notify.h"

class TFmain : public wxFrame, public IMapView, public MapCanvasHost {
 public:
  TFmain();
  ~TFmain() override;

  // --- the station's seams -------------------------------------------------------
  // The display part of the 1 s tick.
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
  void TickSoon() override;

  // --- MapCanvasHost ----------------------------------------------------------------
  void MapSelectionChanged() override;
  void NodePlateMenu(int node, const wxPoint& screen) override;
  void GroupPlateMenu(int group, const wxPoint& screen) override;
  void MapMenu(bool area_map, const wxPoint& logical, const wxPoint& screen) override;
  void PlateDropped(int left, int top) override;
  void FocusTree() override;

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

  wxTreeCtrl* MainTree;
  wxTreeItemId TREE_ROOT;
  TMapCanvas* GrScrollBox;  // area map
  TMapCanvas* ScrollBox;    // group map
  wxStaticBoxSizer* PanelDevsBox;
  wxPanel *PanelTree, *PanelMap, *PanelGroup, *PanelDevs, *PanelMainDevs, *PanelDebug, *AlarmGridPanel;
  wxSplitterWindow *SplitterBot, *SplitterTree, *SplitMap;
  wxTextCtrl *MemoLog, *Search;
  wxButton *SearchBtn, *ButTest;
  wxToolBar* ToolBar;
  wxComboBox *BrdBox, *PrmBox;
  wxMenuBar* Menu;
  wxStaticBitmap* LinkPicture;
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
  void OnTreeSelChanged(wxTreeEvent& e);
  void OnTreeRightClick(wxTreeEvent& e);
  void OnStatusMotion(wxMouseEvent& e);
  void OnCharHook(wxKeyEvent& e);
  void OnClose(wxCloseEvent& e);
  void ShowMenu(const TMenuResult& r, int node, int group, const wxPoint& screen);
  void AppendEntries(wxMenu* menu, const std::vector<TMenuEntry>& items, int node, int group);
  void NotYet(MenuId id);
  bool AskSaveBeforeClear(const char* question);
  void FinishClear();
  void SetItemImage(Item& it, int image);
  void UpdateStatusBar();
  void PlaceLinkPicture();
  bool ValidNewName(const std::string& name, bool area);

  wxTimer refresh_timer_, house_timer_;
  bool tree_guard_ = false;
  bool tree_dirty_ = true;
  bool sync_queued_ = false;
  uint32_t generation_ = 0;
  std::unordered_map<uint32_t, Item> area_items_, group_items_;
  std::vector<Item> node_items_;
  std::map<std::pair<int, int>, Item> slot_items_;
  std::vector<std::function<void()>> menu_actions_;
  std::unique_ptr<TAddForm> add_form_;
  std::unique_ptr<wxImageList> tree_images_;
  LocalPollControl local_poll_;
  std::unique_ptr<TStationNotify> notify_;
  bool doomsday_ = false;
  bool new_map_pending_ = false;
  std::string pending_open_;
  bool maps_enabled_ = true;
};

// The screenshot file name for a moment: "Дата_dd_mm_yyyy__Время_hh_nn_ss".
std::string ScreenshotName(int year, int month, int day, int hour, int minute, int second);
