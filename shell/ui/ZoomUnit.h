#pragma once
// Zoom of the whole program without the toolkit's own scaling.
//
// One zoom font is chosen for the program; the extent of the text "X," in
// it, against the same text in the font the windows were designed with (the
// 100 % font), gives a horizontal and a vertical factor. Every registered
// form and frame then sets its font and recomputes the bounds of its
// controls from their remembered 100 % bounds. Controls placed by a layout
// keep what the layout gives them (their fonts and size hints change, and
// the layout follows); only controls placed by hand are moved and sized.
// Other code converts its own pixel constants with zoomX and zoomY.
//
// Per-control data (TZoomComponentInfo, named apart from the translators'
// TComponentInfo) hangs on the controls as component attachments of kind
// -200, so it vanishes with the control.

#include <QFont>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>

#include "shell/ui/ComponentAttachmentUnit.h"

class QWidget;
class TFormZoomer;

constexpr int32_t zoomAttachmentKind = -200;

struct TZoomFont {
  std::unique_ptr<QFont> font;  // nullptr until measured
  int32_t charWidth = 9;
  int32_t charHeight = 16;
};

struct TZoomInfo {
  TZoomFont origFont100;
  TZoomFont curFont;
  double widthFactor = 1.0;
  double heightFactor = 1.0;

  // Copies the font into origFont100 (cur false) or curFont (cur true),
  // measures "X," and, for curFont, sets the factors against origFont100.
  void measureZoomFont(const QFont &font, bool cur);
};

int32_t getZoomInfoFontSize(const TZoomInfo &info);

class TZoomComponentInfo : public TComponentAttachment {
 public:
  explicit TZoomComponentInfo(QWidget *component);
  ~TZoomComponentInfo() override;

  QWidget *component;
  std::unique_ptr<TFormZoomer> formZoomer;
  uint16_t zoomStamp = 0;
  bool isControl = true, isForm = false, isStringGrid = false, isComboBox = false, isListBox = false,
       isSingleLineEdit = false;
  // 1 position, size and font scaled; 2 bounds kept, only the font changes;
  // 3 only the form's own font; 4 never zoomed; 0 counts as 1.
  int32_t zoomMode = 0;
  bool boundsValid = false;
  int32_t origFontSize = 0;  // own font size at 100 %; 0 when inherited (or 10)
  QRect origBounds;

  void applyZoom();
};

class TZoomEnvironment;

class TFormZoomer {
 public:
  TFormZoomer(TZoomEnvironment *environment, QWidget *formOrFrame, TZoomComponentInfo *info);

  TZoomEnvironment *environment;
  QWidget *FormOrFrame;
  TZoomComponentInfo *info;
  double prevWidthFactor = 1.0, prevHeightFactor = 1.0, widthFactor = 1.0, heightFactor = 1.0;
  int32_t fontSizeDelta = 0;
  uint16_t zoomStamp = 0;
  bool childrenRegistered = false;
  TZoomInfo zoomInfo;
  std::function<void(TFormZoomer *)> afterZoom;

  void _zoomForm(const QFont &font);
  void registerChildren();
  void storeAllBounds(bool withChildren, bool divide);
};

class TZoomEnvironment {
 public:
  TZoomEnvironment();

  TZoomInfo zoomInfo;
  double ppiFactor = 1.0;
  int32_t baseFontSize = 10;
  QWidget *mainWindow = nullptr;

  // Measures the main window's font as the program's 100 % font.
  void setup(QWidget *mainWindow);
  TFormZoomer *findFormZoomer(QWidget *control) const;
  void storeOriginalBounds(QWidget *control, bool divide);
};

extern uint16_t zoomGeneration;
extern uint16_t zoomBusy;
// The program's environment, made on first use with the application font as
// the 100 % font.
TZoomEnvironment &zoomEnvironment();

int zoomX(int pixels);
int zoomY(int pixels);

TFormZoomer *zoomFormOrFrame(QWidget *control, int32_t mode, std::function<void(TFormZoomer *)> afterZoom = {},
                             const QFont *font = nullptr);
void setZoomMode(QWidget *control, int32_t mode);
TZoomComponentInfo *findComponentInfo(QWidget *control);
TZoomComponentInfo *ensureComponentInfo(QWidget *control);
TFormZoomer *ensureFormZoomer(QWidget *control, int32_t mode);

void zoomTo(int32_t size, bool lockRedraw);
void zoomBy(int32_t delta, bool lockRedraw);
// The zoom font size in force.
int32_t currentZoomSize();
void fitZoomToScreenHeight(int height);
void lockRedraw(QWidget *control);
void unlockRedraw(QWidget *control, bool invalidate);
