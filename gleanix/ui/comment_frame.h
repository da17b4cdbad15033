// The archive comments window: one row per archive entry with its comment and counts.
// It only shows; it is filled once, when it is made.
#pragma once

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <string>

namespace gleanix {

class CommentFrame : public wxFrame {
 public:
  // baseFolder is the archive base (UTF-8); empty means the program folder.
  CommentFrame(const wxString& title, const std::string& baseFolder, std::filesystem::path programFolder);

  wxListCtrl* List() const { return list_; }

 private:
  void BuildList();
  void FillList();

  wxListCtrl* list_ = nullptr;
  std::string baseFolder;
  std::filesystem::path programFolder_;
};

}  // namespace gleanix
