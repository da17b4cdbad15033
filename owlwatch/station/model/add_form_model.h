// The logic of the node dialog (TAddForm) and of the sensor names dialog (TDatForm),
// without a window: which fields each node kind shows, how the dialog is prepared for an
// addition or an edit, how the address field is read, and what storing does to the map.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "map_model.h"

// The kind list of the dialog, in list order.
struct TKindRow {
  const char* text;
  int kind;
  const char* picture;  // built-in picture of the kind
};
extern const std::array<TKindRow, 7> KIND_LIST;
// Text to kind (any other text: NK_OTHER); kind to list index (any other kind: 6).
int GetType(std::string_view text);
int TypeToId(int kind);
// The plate's built-in picture of a kind ("DEV_ON", "2U_ON", ...; "ANON_ON" otherwise).
const char* KindPicture(int kind);

// Fields shown for a kind (ShowType).
struct TFieldLayout {
  int ip_width = 265;
  bool login = false;   // login and password
  bool app = false;     // application and parameters
  bool trakt = false;
  int trakt_min = 0, trakt_max = 1000;
  bool pair = false;
  int pair_width = 89;
  bool slot = false;
  bool datname = false;
};
TFieldLayout ShowType(int kind);

// Address shown in an empty address field of an addition.
extern std::string ADD_DEFAULT_IP;

// The dialog's fields.
struct TAddFormFields {
  std::string caption = "Добавить узел";
  std::string add_btn = "Добавить";
  bool ip_enabled = true;
  std::string ip;
  std::string name = "Узел 1";
  bool not_show_name = false;
  std::string login, pass, app_path, app_params;
  int type_index = 0;
  int trakt = 0;
  std::string pair = "A";
  int slot = 1;
  bool dat_name = false;
  bool transparent = true;
  bool pic_panel = false;  // the icon panels are unfolded
};

// F_Show: prepares the fields for EDIT_INDEX (add mode below 1). In add mode the login,
// password, application, number, channel, slot and sensor-name fields keep what f held.
void F_Show(TAddFormFields& f);

// The address field: "a.b.c.d" or "a.b.c.d:port". A port text that is not an integer
// leaves the port at 1001.
struct TAddressField {
  bool ok = false;
  std::string ip;
  int port = 1001;
  std::string error;  // message when not ok
};
TAddressField ParseAddressField(std::string_view text);
// The address field's text for a node: the address, with ":" + port unless 1001.
std::string AddressFieldText(const T3UDev& d);

// AddBtnClick: stores the dialog. ok false (nothing stored) with a message when the
// address cannot be used or no node number is free.
struct TStoreResult {
  bool ok = false;
  std::string error;
  int node = 0;
};
TStoreResult AddBtnClick(const TAddFormFields& f);

// "Файл: ..." text of the icon file label.
std::string LabFnameText(const std::string& path);

// Edit entry of a node (TM_MenuRenameClick, node branch): Begin sets EDIT_INDEX and
// remembers what End compares; End clears the login state when login or password
// changed and replaces the poll thread when the kind changed.
struct TEditEntry {
  int node = 0;
  int kind = 0;
  std::string login_pass;
};
TEditEntry EditEntryBegin(int node);
void EditEntryEnd(const TEditEntry& e);

// Sensor names dialog: the eight names shown on opening, OK and Cancel.
std::array<std::string, 8> DatFormShow();
void DatFormOk(const std::array<std::string, 8>& names);
void DatFormCancel();
