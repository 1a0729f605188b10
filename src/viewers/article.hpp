#pragma once
// The article file's offset table, the article buffers and the loader.

extern char Buffer[200][81];
extern char Title[31];
extern char Author[31];
extern int lastline;

void ClearBuffer();
int ReadInArticle();  // 1 loaded, -1 failure (error shown over the main menu)
