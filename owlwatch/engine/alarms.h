// Alarm sets of the nodes and their changes.
//
// Every node keeps its current alarms in T3UDev::Alarms. A KV-3U "alarms" answer
// replaces the set whole, a trap adds or removes one alarm. Either caller keeps the set
// as it was, changes the node's set, then hands the old set to DEV_ALRS_CHECK_CHANGES:
//
//   TarTALRS old;  DEV_ALRS_COPY(old, d.Alarms);
//   ... DEV_ALRS_ADDNEW(d, ...) / DEV_ALRS_DEL(d, ...) / d.Alarms = new set ...
//   DEV_ALRS_CHECK_CHANGES(node, d, old);
//
// which reports every new and every cleared alarm to the station (WriteErrorLog_ALR),
// recomputes the node's alarm state and the alarm level of each slot, plays the norma
// sound when the last alarm clears and raises the node's pop-up for new alarms.
//
// Identity: two alarms are the same alarm when Name, OID and Slot are equal (exact
// text); Start and Prio take no part.
//
// The same unit builds the texts that name alarms (pop-ups, the alarm-mask submenu, the
// node's mask text MaskALR) and the model of the alarm-mask submenu. Main thread only.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "node_model.h"

// Copies all five fields.
void DEV_ALR1_COPY(TALARMS& dst, const TALARMS& src);
// dst becomes an independent copy of src.
void DEV_ALRS_COPY(TarTALRS& dst, const TarTALRS& src);
// Index of the first element of the set that is the same alarm, -1 when none.
int DEV_ALR_INMAS(const TALARMS& alarm, const TarTALRS& set);
// Appends to out a copy of every element of a that is not in b, in the order of a;
// returns how many were appended.
int DEV_ALRS_FIND_CHANGES(const TarTALRS& a, const TarTALRS& b, TarTALRS& out);

// Reports the difference between old_set and the node's current set d.Alarms:
// - every new alarm: WriteErrorLog_ALR(slot, its Prio, its Start, its Name, to file);
// - every cleared alarm: WriteErrorLog_ALR(slot, level 0, now, its Name, to file);
// - AlrState := 1 with alarms, else 0; each slot's AlrLevel := the Prio of the last alarm
//   listed for it (0 for slots without alarms; slot 0 and slots outside 1..22 set none);
// - a new alarm or the end of all alarms clears AlrMasked;
// - going from state 1 to 0 plays the norma sound (from state 2 nothing plays);
// - new alarms raise the pop-up: AlertMsg(node, DEV_ALRS_TOSTR of the new alarms).
void DEV_ALRS_CHECK_CHANGES(int node, T3UDev& d, const TarTALRS& old_set);

// The alarm list text: per alarm one line
//   " •" + start "dd.mm.yyyy HH:MM:SS" right-aligned to 18 + "  [" + slot + "]" + board
//   model name of the slot + " " + alarm name,
// the slot first clamped into 1..22; lines joined with CR LF (none after the last).
std::string DEV_ALRS_TOSTR(const T3UDev& d, const TarTALRS& set);

// False (and nothing added) when the slot's AlrLevel is 0; else appends the Name of every
// alarm of the set on that slot, in set order, and returns true.
bool DEV_ALRS_SLOTTOSTR(const T3UDev& d, const TarTALRS& set, int slot, std::vector<std::string>& out);

// Appends the alarm to d.Alarms and returns 1; 0 (nothing changed) when the same alarm is
// already there.
int DEV_ALRS_ADDNEW(T3UDev& d, int slot, const std::string& name, const std::string& oid, int prio,
                    TDateTime start);
// Removes the first element that is the same alarm (order kept) and returns true; false
// when absent. prio and start take no part.
bool DEV_ALRS_DEL(T3UDev& d, int slot, const std::string& name, const std::string& oid, int prio,
                  TDateTime start);

// The alarm item text: "\"" + name + "\"" padded with blanks to 15 characters, then
// "[" + slot + "]" + the slot's board model name (empty for a slot outside 1..22).
std::string MakeAlrStr_2U(const T3UDev& d, const std::string& name, int slot);

// The entries of a mask text: each begins at a double quote that starts the remaining
// text and reaches up to, not including, the next double quote that follows its
// closing quote (or the end of the text).
std::vector<std::string> MaskALR_Entries(std::string_view mask);

// ---------------------------------------------------------------------------------
// The alarm-mask submenu "Маски аварий" (items CM_Alrs0 .. CM_Alrs11)
// ---------------------------------------------------------------------------------

constexpr int ALR_MENU_ITEMS = 12;
constexpr int ALR_IMG_UNMASKED = 56;  // image of an unmasked alarm: a click masks it
constexpr int ALR_IMG_MASKED = 27;    // image of a masked entry: a click unmasks it

struct TAlrMenuItem {
  bool Visible = false;
  std::string Caption;
  std::string Hint;
  int ImageIndex = -1;  // -1 = no image
};
using TAlrMenu = std::array<TAlrMenuItem, ALR_MENU_ITEMS>;

// The submenu as it must show before it opens: item 0 "Аварии: " (+ "нет"), the
// unmasked alarms (items 1..9 at most), a separator "-", the header "Маскированные: "
// (+ "нет"), the masked entries up to item 11; every further item hidden.
TAlrMenu MenuContext_ALR(const T3UDev& d);

// A click on an item: image ALR_IMG_UNMASKED appends the text to d.MaskALR, image
// ALR_IMG_MASKED removes the first occurrence of the text from it; any other image does
// nothing. Returns whether MaskALR changed (the map is then modified).
bool MenuContext_ALRClick(int image_index, const std::string& text, T3UDev& d);
