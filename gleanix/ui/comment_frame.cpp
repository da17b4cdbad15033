/*
 * Shows the archive as a three-column list in a window of its own. The constructor calls
 * BuildList, which makes the control and then calls FillList, so the rows are there before the
 * window is shown. Later changes in the archive do not reach an open window.
 */
#include "ui/comment_frame.h"

#include <wx/sizer.h>

#include "core/archive.h"
#include "ui/icon.h"

namespace gleanix {

namespace {
wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8); }
}  // namespace

// The null parent makes this a separate top-level window, not tied to the main one.
CommentFrame::CommentFrame(const wxString& title, const std::string& base, std::filesystem::path programFolder)
    : wxFrame(nullptr, wxID_ANY, title), baseFolder(base), programFolder_(std::move(programFolder)) {
  SetIcon(AppIcon());
  BuildList();
}

void CommentFrame::BuildList() {
  auto* box = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
  list_->InsertColumn(0, W("Дата"), wxLIST_FORMAT_LEFT, 200);
  list_->InsertColumn(1, W("Комментарий"), wxLIST_FORMAT_LEFT, 300);
  list_->InsertColumn(2, W("Успешно опрошено"), wxLIST_FORMAT_LEFT, 300);
  box->Add(list_, 1, wxEXPAND | wxALL, 10);
  SetSizer(box);
  FillList();
}

void CommentFrame::FillList() {
  std::vector<ArchiveRow> rows;
  std::string err;
  const auto folder = ArchiveFolder(baseFolder, programFolder_);
  if (!ListArchive(folder, rows, &err)) {
    // The list stays empty; the title says why.
    SetTitle(GetTitle() + W(" — архив недоступен: " + folder.string()));
    return;
  }
  long row = 0;
  for (const auto& r : rows) {
    // InsertItem returns the index the row got; the other two columns are set through it.
    long i = list_->InsertItem(row++, W(r.name));
    list_->SetItem(i, 1, W(r.comment));
    list_->SetItem(i, 2, W(r.counts));
  }
}

}  // namespace gleanix
