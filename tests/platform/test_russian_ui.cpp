// The toolkit's texts in Russian at start, and numbers that stay as files need them.
#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/stockitem.h>
#include <wx/translation.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "wxui/russian_ui.h"

namespace {

std::string current(int category) {
  const char* name = std::setlocale(category, nullptr);
  return name ? name : "";
}

}  // namespace

TEST(RussianUi, WxTextsInRussianAndNumbersUntouched) {
  wxInitializer init;
  ASSERT_TRUE(init.IsOk());
  const std::string russian = plat::FindRussianLocale();
  // As the toolkit leaves it when the user's environment is Russian: every category,
  // numbers included, from the environment.
  if (!russian.empty()) std::setlocale(LC_ALL, russian.c_str());

  const plat::RussianUi ui = plat::UseRussianUi();
  EXPECT_EQ(ui.locale, russian);

  // Files are written and read with a decimal point whatever the locale.
  EXPECT_EQ(current(LC_NUMERIC), "C");
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1.5");
  EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
  EXPECT_EQ(std::to_string(0.5), "0.500000");

  if (!russian.empty()) {
    EXPECT_EQ(current(LC_MESSAGES), russian);
    EXPECT_EQ(current(LC_TIME), russian);
    EXPECT_STREQ(std::getenv("LANGUAGE"), "ru");
  }

  const bool installed = std::filesystem::exists("/usr/share/locale/ru/LC_MESSAGES/wxstd-3.2.mo");
  EXPECT_EQ(ui.catalog, installed);
  if (!installed) GTEST_SKIP() << "wx's Russian catalog is not installed (wx3.2-i18n)";
  EXPECT_EQ(wxGetTranslation("Done.").utf8_string(), "Готово.");
  EXPECT_EQ(wxGetTranslation("Choose font").utf8_string(), "Выберите шрифт");
  EXPECT_EQ(wxGetStockLabel(wxID_CANCEL, wxSTOCK_NOFLAGS).utf8_string(), "Отмена");
  EXPECT_EQ(wxGetStockLabel(wxID_CLOSE, wxSTOCK_NOFLAGS).utf8_string(), "Закрыть");
}
