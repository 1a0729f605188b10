#pragma once
void MainMenu();  // text mode, clear, the main-menu image into video memory (25 rows)
