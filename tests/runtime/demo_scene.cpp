#include "demo_scene.h"

#include <algorithm>

namespace tromlex {

namespace {

WindowSpec Framed(int left, int top, int right, int bottom, int fg, int bg, const char* frame) {
  WindowSpec layout;
  layout.left = static_cast<std::uint16_t>(left);
  layout.top = static_cast<std::uint16_t>(top);
  layout.right = static_cast<std::uint16_t>(right);
  layout.bottom = static_cast<std::uint16_t>(bottom);
  layout.foreground = static_cast<std::uint8_t>(fg);
  layout.background = static_cast<std::uint8_t>(bg);
  layout.framed = true;
  layout.cursorVisible = false;
  std::copy(frame, frame + 8, layout.frameChars);
  layout.frameForeground = 8;
  layout.frameBackground = 0;
  return layout;
}

}  // namespace

void DrawScene(Console& console) {
  console.SetTextColour(7);
  console.ClearWindow();
  for (int row = 1; row <= 22; ++row) {
    console.MoveTo(1, row);
    console.WriteString("Zeile ");
    console.WriteNumber(row, 2);
    console.WriteString(" des Hauptfensters \xB0\xB1\xB2 ");
  }
  const WindowHandle left =
      console.OpenWindow(Framed(4, 2, 40, 12, 14, 1, "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9"));
  console.WriteString(
      "Gr\x81\xE1"
      "e aus dem linken Fenster, das umbricht, weil es schmal ist.");
  const WindowHandle right =
      console.OpenWindow(Framed(30, 8, 70, 18, 15, 4, "\xC9\xCD\xBB\xBA\xBA\xC8\xCD\xBC"));
  console.WriteString("\x8E\x99\x9A \x84\x94\x81 rechts");
  console.MoveTo(3, 4);
  console.SetTextColour(10);
  console.WriteString("gr\x81n auf rot");
  const WindowHandle cover =
      console.OpenWindow(Framed(10, 5, 60, 15, 0, 7, "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9"));
  console.WriteString("verdeckt alles und wird wieder versteckt");
  console.HideWindow(cover);
  // Output into the window lying under the right one.
  console.SelectWindow(left);
  console.MoveTo(30, 8);
  console.WriteString("unten");
  console.SelectWindow(right);
  console.SelectWindow(Console::kFullScreenWindow);
  console.MoveTo(1, 25);
  console.SetTextColour(11);
  console.WriteString(kSceneMarker);
  console.HideCursor();
}

}  // namespace tromlex
