/*
 * Prints what a 6 by 20 editor shows for mixed UTF-8 text after some moves and inserts, with the
 * cursor and offset along the way; only the check of utf8mode can fail, so the rest is for reading
 * by eye.
 */
#include <gtest/gtest.h>
#include "editor.h"
#include "fake_term.h"
#include "char.h"
#include "display.h"
#include "main.h"
namespace {
TEST(Scratch, Show) {
  use_locale("C.UTF-8");
  Editor e(6, 20);
  EXPECT_TRUE(utf8mode);
  e.set_text("a\xc3\xa9z \xe6\x97\xa5\xe6\x9c\xac e\xcc\x81 \xf0\x9f\x98\x80!\n\x80\xff\xe2\x82 x\ntab\tx\n0123456789012345\xe6\x97\xa5xyz");
  e.keys("^L");
  for (auto& r : e.screen()) printf("[%s]\n", r.c_str());
  e.keys("^F ^F ^F");
  printf("cursor %d %d off %d\n", e.cursor_row(), e.cursor_col(), e.offset());
  e.keys("^F ^F ^F");
  printf("cursor %d %d off %d\n", e.cursor_row(), e.cursor_col(), e.offset());
  e.type("\xc3\xbc");
  e.keys("^N ^E");
  // One four-byte character arrives in two halves, as a slow terminal might send it.
  e.type("\xf0\x9f");
  e.type("\x98\x81");
  for (auto& r : e.screen()) printf("[%s]\n", r.c_str());
  printf("%s\n", e.text().c_str());
  e.keys("^N ^N ^E ^B ^B ^B");
  for (auto& r : e.screen()) printf("[%s]\n", r.c_str());
  printf("cursor %d %d off %d\n", e.cursor_row(), e.cursor_col(), e.offset());
}
}
