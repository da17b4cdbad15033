// Column fitting for the station's text tables (board displays, current-parameter table),
// without a window: widths are measured through TextMeasure, which the window implements
// with its grid's font and tests implement with a fixed width per character.
#pragma once

#include <string>
#include <vector>

// Width in pixels of a UTF-8 text in one font.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual int TextWidth(const std::string& text) const = 0;
};

// TAB_ResizeCol: margin plus the larger of margin and the widest text of the column.
int TAB_ResizeCol(const TextMeasure& measure, const std::vector<std::string>& column, int margin = 10);
