// Words and paragraphs.
#pragma once

int inword();
