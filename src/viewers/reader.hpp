#pragma once
// The article viewer.
#include <cstdint>

extern int currentline;
extern std::int32_t percent;

void ShowArticle();
void DrawText();
void DrawPercent();
