// This file is UTF-8 and is compiled with -fexec-charset=CP932, so each
// literal below is stored as Shift-JIS bytes.
#include "texts.h"

const char TEXT_CAPTION[] = "Olvane Flash File System viewer";

const char TEXT_READ_FAILED[] = "マスターブロックの読み込みに失敗しました。";

const char TEXT_STARTUP_ERROR[] = "アプリケーション初期化中にエラーが発生しました。";

const char TEXT_ABOUT_MENU_ITEM[] = "バージョン情報(&A)...";

// Lines joined by a single line feed; none after the last.
const char TEXT_ABOUT[] =
    "Tobrin - Olvane Flash File System viewer (20030819)\n"
    "\n"
    "＜キーの説明＞\n"
    "　［Ｆ５］\t\tリロード\n"
    "\n"
    "＜色の説明＞\n"
    "　黄\t\t不明\n"
    "　赤\t\tエラー\n"
    "　明るい青\tファイル\n"
    "　明るいシアン\tファイル（選択中）\n"
    "　明るい緑\tシステム\n"
    "　灰色\t\t無効\n"
    "　明るい灰色\t空き";
