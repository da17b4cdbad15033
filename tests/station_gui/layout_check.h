// What every window of the station must show whatever the fonts and the window manager:
// each visible control lies inside the client area of its parent (and so of its
// window), each text control is at least its measured best size (no cut label, no lost
// spin button), no two controls overlap in part nor hide a box's title, every grid's
// texts fit their columns, and a window's client area holds its sizer's minimum. The faults come
// back as readable lines naming the window and the control. Main thread only.
#pragma once

#include <wx/anybutton.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <string>
#include <vector>

#include "gui_support.h"

namespace gui_test {

inline std::string Describe(wxWindow* w) {
  std::string label = U(w->GetLabel());
  if (label.size() > 60) label = label.substr(0, 60) + "...";
  return U(wxString(w->GetClassInfo()->GetClassName())) + " \"" + label + "\"";
}

// Controls whose whole text or buttons must be seen: their best size is what they need.
inline bool MustFitBestSize(wxWindow* w) {
  if (auto* t = dynamic_cast<wxStaticText*>(w)) return !t->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END);
  return dynamic_cast<wxAnyButton*>(w) || dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w) ||
         dynamic_cast<wxSpinCtrl*>(w) || dynamic_cast<wxChoice*>(w) || dynamic_cast<wxComboBox*>(w);
}

// Windows whose children are laid out by us (not the inner parts of a native control).
inline bool IsContainer(wxWindow* w) {
  return dynamic_cast<wxPanel*>(w) || dynamic_cast<wxStaticBox*>(w) || dynamic_cast<wxBookCtrlBase*>(w) ||
         dynamic_cast<wxTopLevelWindow*>(w);
}

inline wxRect ClientOnScreen(wxWindow* w) { return wxRect(w->ClientToScreen(wxPoint(0, 0)), w->GetClientSize()); }

inline bool Placed(wxWindow* c) {
  return !c->IsTopLevel() && c->IsShown() && c->GetSize().x > 0 && c->GetSize().y > 0;
}

// Controls side by side on one parent never overlap in part (one inside another is a
// box around its controls), and none covers the title of a box it stands in.
inline void OverlapFaults(wxWindow* parent, const std::string& where, std::vector<std::string>& faults) {
  std::vector<wxWindow*> placed;
  for (wxWindow* c : parent->GetChildren())
    if (Placed(c) && !dynamic_cast<wxStatusBar*>(c) && !dynamic_cast<wxToolBar*>(c)) placed.push_back(c);
  for (size_t i = 0; i < placed.size(); ++i)
    for (size_t j = 0; j < placed.size(); ++j) {
      if (i == j) continue;
      const wxRect a = placed[i]->GetRect(), b = placed[j]->GetRect();
      if (i < j && a.Intersects(b) && !a.Contains(b) && !b.Contains(a))
        faults.push_back(where + ": " + Describe(placed[i]) + " and " + Describe(placed[j]) + " overlap");
      if (auto* box = dynamic_cast<wxStaticBox*>(placed[i]); box && !box->GetLabel().empty()) {
        const wxSize text = box->GetTextExtent(box->GetLabel());
        const wxRect title(a.x, a.y, text.x + 16, text.y);
        if (b.Intersects(title) && !b.Contains(a))  // not a frame around the box
          faults.push_back(where + ": " + Describe(placed[j]) + " covers the title of " + Describe(box));
      }
    }
}

// A grid scrolls, so what it must show is each text whole in its cell: the cell and
// column label texts fit their columns (a few pixels of margin).
inline void GridFaults(wxGrid* grid, const std::string& where, std::vector<std::string>& faults) {
  wxClientDC dc(grid->GetGridWindow());
  for (int c = 0; c < grid->GetNumberCols(); ++c) {
    if (grid->GetColSize(c) <= 0) continue;
    const int room = grid->GetColSize(c) - 4;
    auto check = [&](const wxString& text, const wxFont& font) {
      if (text.empty()) return;
      dc.SetFont(font);
      const int need = dc.GetMultiLineTextExtent(text).x;
      if (need > room)
        faults.push_back(where + ": " + Describe(grid) + " column " + std::to_string(c) + " is " +
                         std::to_string(grid->GetColSize(c)) + " wide, \"" + U(text) + "\" needs " +
                         std::to_string(need + 4));
    };
    if (grid->GetColLabelSize() > 0) check(grid->GetColLabelValue(c), grid->GetLabelFont());
    for (int r = 0; r < grid->GetNumberRows(); ++r)
      if (grid->GetRowSize(r) > 0) check(grid->GetCellValue(r, c), grid->GetCellFont(r, c));
  }
}

inline void CollectFaults(wxWindow* parent, const std::string& where, std::vector<std::string>& faults) {
  // Children of a scrolled window sit on its virtual area: only their texts are checked.
  const bool scrolled = dynamic_cast<wxScrollHelperBase*>(parent) != nullptr;
  // A notebook places its pages itself: only what lies on a page is checked.
  const bool book = dynamic_cast<wxBookCtrlBase*>(parent) != nullptr;
  const wxRect area = ClientOnScreen(parent);
  for (wxWindow* c : parent->GetChildren()) {
    if (c->IsTopLevel() || !c->IsShown()) continue;
    // A frame's menu, tool and status bars lie outside its client area by design.
    if (dynamic_cast<wxFrame*>(parent) && (dynamic_cast<wxStatusBar*>(c) || dynamic_cast<wxToolBar*>(c))) continue;
    const wxRect r(parent->ClientToScreen(c->GetPosition()), c->GetSize());
    if (!scrolled && !book && r.width > 0 && r.height > 0 && !area.Contains(r))
      faults.push_back(where + ": " + Describe(c) + " at " + std::to_string(r.x - area.x) + "," +
                       std::to_string(r.y - area.y) + " size " + std::to_string(r.width) + "x" +
                       std::to_string(r.height) + " outside its parent's client area " +
                       std::to_string(area.width) + "x" + std::to_string(area.height));
    if (MustFitBestSize(c)) {
      const wxSize best = c->GetBestSize(), size = c->GetSize();
      if (best.x > size.x || best.y > size.y)
        faults.push_back(where + ": " + Describe(c) + " is " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                         ", needs " + std::to_string(best.x) + "x" + std::to_string(best.y));
    }
    if (auto* grid = dynamic_cast<wxGrid*>(c)) GridFaults(grid, where, faults);
    if (IsContainer(c)) CollectFaults(c, where, faults);
  }
  if (!scrolled && !book) OverlapFaults(parent, where, faults);
}

// Every fault of a shown window, empty when its layout is sound.
inline std::vector<std::string> LayoutFaults(wxTopLevelWindow& w) {
  std::vector<std::string> faults;
  const std::string where = U(w.GetTitle());
  if (wxSizer* s = w.GetSizer()) {
    const wxSize need = s->GetMinSize(), have = w.GetClientSize();
    if (need.x > have.x || need.y > have.y)
      faults.push_back(where + ": client area " + std::to_string(have.x) + "x" + std::to_string(have.y) +
                       " smaller than its content " + std::to_string(need.x) + "x" + std::to_string(need.y));
  }
  CollectFaults(&w, where, faults);
  return faults;
}

// Lets a freshly shown or resized window take its size from the window manager first.
// A window manager applies a new size when it gets to it: wait until the client area
// holds the sizer's minimum and has stopped changing (at most a few seconds, for a
// loaded machine), so the check reads the size the user would see.
inline void Settle(wxTopLevelWindow& w) {
  pump(250);
  wxSize last = w.GetClientSize();
  for (int waited = 0; waited < 4000; waited += 50) {
    pump(50);
    const wxSize now = w.GetClientSize();
    wxSizer* sizer = w.GetSizer();
    const bool holds = !sizer || (now.x >= sizer->GetMinSize().x && now.y >= sizer->GetMinSize().y);
    if (holds && now == last) return;
    last = now;
  }
}

}  // namespace gui_test
