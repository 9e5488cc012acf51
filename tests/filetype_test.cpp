/*
 * Checks how a buffer gets its file type: from the file's name, from a "#!" first line, or from
 * the user through $filetype. Two tables call ftbyname and ftbyline directly. The ReadTypes tests
 * then read real files with editor commands, while a read hook records the type and modes already
 * set when it runs. The last tests set $filetype and look for the result in the variable, the
 * message line and the mode line. Tests that run commands make their Editor first.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "display.h"
#include "editor.h"
#include "eval.h"
#include "exec.h"
#include "files_fixture.h"
#include "filetype.h"
#include "main.h"

namespace {

// Case counts in a suffix: "main.c" is C but "OLD.C" is C++. The last part of the path decides, so
// "dir.c/file" is plain text. A bare ".c" has nothing before the dot and is text too, while
// "makefile.c" goes by its suffix and not by the make name in front.
TEST(FileTypes, FromTheName) {
  const struct {
    const char* name;
    int type;
  } cases[] = {
      {"main.c", FT_C},           {"/src/x/defs.h", FT_C},    {"a.cc", FT_CXX},
      {"a.cpp", FT_CXX},          {"b.hpp", FT_CXX},          {"OLD.C", FT_CXX},
      {"run.sh", FT_SH},          {"/home/u/.bashrc", FT_SH}, {"tool.py", FT_PYTHON},
      {"Makefile", FT_MAKE},      {"sub/GNUmakefile", FT_MAKE}, {"Makefile.am", FT_MAKE},
      {"rules.mk", FT_MAKE},      {"README.md", FT_MARKDOWN}, {"fix.patch", FT_DIFF},
      {"x.diff", FT_DIFF},        {"package.json", FT_JSON},  {"ci.yml", FT_YAML},
      {"conf.yaml", FT_YAML},     {"/home/u/.orvanerc", FT_CMD}, {"build.cmd", FT_CMD},
      {"notes.txt", FT_TEXT},     {"notes", FT_TEXT},         {".c", FT_TEXT},
      {"dir.c/file", FT_TEXT},    {"", FT_TEXT},              {"makefile.c", FT_C},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ftbyname(k.name), k.type);
  }
}

TEST(FileTypes, FromTheFirstLine) {
  const struct {
    const char* line;
    int type;
  } cases[] = {
      {"#!/bin/sh", FT_SH},
      {"#! /bin/bash -e", FT_SH},
      {"#!/usr/bin/env bash", FT_SH},
      {"#!/usr/bin/env python3", FT_PYTHON},
      {"#!/usr/bin/env -S LANG=C python3.12 -u", FT_PYTHON},
      {"#!/usr/bin/python", FT_PYTHON},
      {"#!/usr/bin/make -f", FT_MAKE},
      {"#!/usr/bin/perl", FT_TEXT},
      {"#!/usr/bin/shell", FT_TEXT},
      {"# !/bin/sh", FT_TEXT},
      {"#!", FT_TEXT},
      {"#!/usr/bin/env", FT_TEXT},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    const std::string s = k.line;
    EXPECT_EQ(ftbyline(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size())), k.type);
  }
}

class ReadTypes : public ::testing::Test {
 protected:
  // The commands below name their files without a directory, so the process must be in the test's
  // own directory before the first of them runs.
  void SetUp() override { ASSERT_EQ(chdir(dir.path().c_str()), 0); }
  // A read hook that notes the type and the modes it sees into %ft and %cm,
  // then runs `more`.
  void hook(const std::string& more = "") {
    // `more` is pasted in front of "!endm", so it must consist of whole lines, the last one ended
    // by a newline.
    files::put(dir / "hook.cmd", "store-procedure seen\n  set %ft $filetype\n  set %cm $cmode\n" + more +
                                     "!endm\nset $readhook seen\n");
    ASSERT_EQ(docmd("execute-file hook.cmd"), TRUE);
  }
  int find(const std::string& name, const std::string& text) {
    files::put(dir / name, text);
    return docmd(("find-file " + name).c_str());
  }
  files::TempDir dir;
};

// The name's type, and C mode for C and C++, are there before the read
// hook runs; a "#!" line's only after the read.
TEST_F(ReadTypes, TheHookSeesTheNamesTypeAndCMode) {
  Editor ed;
  hook();
  ASSERT_EQ(find("prog.c", "int main;\n"), TRUE);
  EXPECT_EQ(gtusr("ft"), "c");
  // A user variable holds text, so the modes the hook saved are turned back into a number before
  // the bit is tested.
  EXPECT_NE(asc_int(gtusr("cm")) & MD_CMODE, 0);
  EXPECT_EQ(gtenv("filetype"), "c");
  EXPECT_NE(curbp->modes & MD_CMODE, 0);

  ASSERT_EQ(find("script", "#!/bin/sh\necho\n"), TRUE);
  EXPECT_EQ(gtusr("ft"), "text");
  EXPECT_EQ(gtenv("filetype"), "sh");
  EXPECT_EQ(curbp->modes & MD_CMODE, 0);
}

TEST_F(ReadTypes, TheHookCanChangeBoth) {
  Editor ed;
  // The hook branches on the type it is given: c++ for lib.cpp, text for script. Both files start
  // with "#!/bin/sh", so the first also shows that a hook's choice of plain text is kept and not
  // taken for a missing type.
  hook("  !if &seq %ft c++\n    set $filetype text\n    delete-mode cmode\n  !else\n    set $filetype python\n  !endif\n");
  ASSERT_EQ(find("lib.cpp", "#!/bin/sh\n"), TRUE);
  EXPECT_EQ(gtenv("filetype"), "text");
  EXPECT_EQ(curbp->modes & MD_CMODE, 0);
  // The hook's choice wins over the "#!" line.
  ASSERT_EQ(find("script", "#!/bin/sh\n"), TRUE);
  EXPECT_EQ(gtenv("filetype"), "python");
}

// C mode that came with the type goes when the buffer reads a file of
// another type; a global C mode stays.
TEST_F(ReadTypes, CModeFollowsTheType) {
  Editor ed;
  ASSERT_EQ(find("a.h", ""), TRUE);
  EXPECT_NE(curbp->modes & MD_CMODE, 0);
  files::put(dir / "b.txt", "x\n");
  ASSERT_EQ(docmd("read-file b.txt"), TRUE);
  EXPECT_EQ(gtenv("filetype"), "text");
  EXPECT_EQ(curbp->modes & MD_CMODE, 0);
  // From here C mode is global, so reading b.txt after a.h must leave it on, where the same step
  // took it away above.
  gmode |= MD_CMODE;
  ASSERT_EQ(docmd("read-file a.h"), TRUE);
  ASSERT_EQ(docmd("read-file b.txt"), TRUE);
  EXPECT_NE(curbp->modes & MD_CMODE, 0);
}

// The rows run in order in one editor, because a refused value must leave the earlier type:
// "klingon" and the empty name both find markdown still set. Names are taken in either case and
// read back in lower case.
TEST(FileTypeVariable, ReadsAndSets) {
  Editor ed;
  EXPECT_EQ(gtenv("filetype"), "text");
  const struct {
    const char* value;
    int status;
    const char* after;
  } cases[] = {
      {"python", TRUE, "python"}, {"C++", TRUE, "c++"}, {"Markdown", TRUE, "markdown"},
      {"klingon", FALSE, "markdown"}, {"", FALSE, "markdown"}, {"text", TRUE, "text"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    EXPECT_EQ(docmd((std::string("set $filetype \"") + k.value + "\"").c_str()), k.status);
    EXPECT_EQ(gtenv("filetype"), k.after);
    if (k.status == FALSE) {
      EXPECT_EQ(ed.msg(), "%No such file type");
    }
  }
}

// The mode line names the buffer's type between the version and the modes,
// for every type but plain text.
TEST(FileTypeVariable, TheModeLineShowsTheType) {
  Editor ed;
  const struct {
    const char* type;
    const char* shown;  // what follows the version
  } cases[] = {
      {"c", "[c] (CMODE)"}, {"c++", "[c++] ()"}, {"markdown", "[markdown] ()"}, {"text", "()"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type);
    ASSERT_EQ(docmd((std::string("set $filetype ") + k.type).c_str()), TRUE);
    // Setting the bit by hand fixes what the parentheses show, so the row tests only where the
    // type is placed.
    if (std::string(k.type) == "c") curbp->modes |= MD_CMODE;
    else curbp->modes &= ~MD_CMODE;
    upmode();
    update(TRUE);
    const std::string ml = ed.row(22);
    EXPECT_EQ(ml.substr(0, ml.find(" == ")), std::string("==== Orvane 3.12 ") + k.shown);
  }
}

}  // namespace
