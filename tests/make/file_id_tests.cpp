#include "make/file_id.h"

#include <gtest/gtest.h>

namespace {

TEST(FileIdDiz, NamesTheIntroAndWhatSauceSaysOfIt) {
  struct Case {
    const char* name;
    std::string title, author, group;
    std::string diz;
  };
  const std::string author20(20, 'a'), group20(20, 'g');
  const Case cases[] = {
      {"no SAUCE", "", "", "", "MYBOARD\r\nVGA intro for DOS\r\n"},
      {"title only", "Call Us", "", "", "MYBOARD\r\nVGA intro for DOS\r\nCall Us\r\n"},
      {"author and group", "Art", "someone", "a group",
       "MYBOARD\r\nVGA intro for DOS\r\nArt\r\nby someone / a group\r\n"},
      {"group only", "", "", "a group", "MYBOARD\r\nVGA intro for DOS\r\na group\r\n"},
      {"author and group too long for one line", "", author20, group20,
       "MYBOARD\r\nVGA intro for DOS\r\nby " + author20 + "\r\n" + group20 + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content::BuiltTables built;
    built.name = "MYBOARD";
    built.title = c.title;
    built.author = c.author;
    built.group = c.group;
    const std::string diz = make::file_id_diz(built);
    EXPECT_EQ(diz, c.diz);
    size_t lines = 0;
    for (size_t start = 0, end; (end = diz.find("\r\n", start)) != std::string::npos;
         start = end + 2, ++lines) {
      EXPECT_LE(end - start, 45u);
    }
    EXPECT_LE(lines, 10u);
  }
}

}  // namespace
