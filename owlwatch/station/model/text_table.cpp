/*
 * Fits a column to its widest text; an empty column gets twice the margin.
 */
#include "text_table.h"

#include <algorithm>

int TAB_ResizeCol(const TextMeasure& measure, const std::vector<std::string>& column, int margin) {
  int widest = margin;
  for (const std::string& text : column) widest = std::max(widest, measure.TextWidth(text));
  return margin + widest;
}
