// What every window of the station must show whatever the fonts and the window manager:
// each visible control lies inside the client area of its parent (and so of its
// window), each text control is at least its measured best size (no cut label, no lost
// spin button), and a window's client area holds its sizer's minimum. The faults come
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
#include <wx/frame.h>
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
    if (IsContainer(c)) CollectFaults(c, where, faults);
  }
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
