// The Qt layer of the desktop shell: the main window (picture view or empty-state
// panel), its alerts and folder dialog, the main-thread queue and timers, and the
// picture view, a QOpenGLWidget that draws the indexed picture through its palette
// with OpenGL 3.3 (an 8-bit index texture read with texelFetch, the palette as a
// 256-entry float texture, the sharp-bilinear fragment function of PaletteShader).
// Where OpenGL 3.3 is missing the view draws the RGBA frame with nearest scaling.
// The display link is the view's own swap: after every swapped frame the shell gets
// one display tick and the next frame is asked for, so the game runs at the display's
// rate with vsync. The toolkit stays in src/app/: this file, the controls and help
// windows (ControlsWindow.cpp) and the art offers and build progress sheet
// (ArtBuildSheet.cpp), which it opens from the menus, and the dialogs (ShellDialogs.cpp).
#include <xcb/xcb.h>

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "app/ArtBuildSheet.h"
#include "app/ControlsWindow.h"
#include "app/KeyboardLayout.h"
#include "app/Programs.h"
#include "app/SDLDevices.h"
#include "app/ShellDialogs.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/HiResFrame.h"
#include "host/AppShell.h"
#include "core/formats/AtomicFile.h"
#include "host/FileSettingsStore.h"
#include "host/FrameRGBA.h"
#include "host/HostAudio.h"
#include "host/PaletteShader.h"
#include "host/PictureLayout.h"
#include "host/ShellMenus.h"
#include "host/AudioTap.h"
#include "host/BuildInfo.h"
#include "host/CrashNote.h"
#include "host/GamepadInput.h"
#include "host/MIDIOutput.h"
#include "host/QuitSignals.h"
#include "host/SoundOutput.h"
#include "host/SyslogHostLog.h"

namespace quorvane {

namespace {

const char* const vertexSource = R"(#version 330 core
uniform vec4 rect;  // x0, y0, x1, y1 in clip space
out vec2 uv;
void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(rect.x + (rect.z - rect.x) * c.x, rect.y + (rect.w - rect.y) * c.y, 0.0, 1.0);
    uv = vec2(c.x, 1.0 - c.y);
}
)";

// Sharp bilinear on palette indices: inside a texel its colour exactly, across a texel
// edge the two palette colours blended by coverage.
const char* const fragmentSource = R"(#version 330 core
uniform usampler2D indices;
uniform sampler2D palette;
uniform vec2 ratio;  // screen pixels per texel
in vec2 uv;
out vec4 colour;
vec4 lookup(ivec2 p) {
    uint i = texelFetch(indices, p, 0).r;
    return texelFetch(palette, ivec2(int(i), 0), 0);
}
void main() {
    ivec2 size = textureSize(indices, 0);
    vec2 t = uv * vec2(size) - 0.5;
    vec2 i = floor(t);
    vec2 f = clamp((t - i - 0.5) * max(ratio, vec2(1.0)) + 0.5, 0.0, 1.0);
    ivec2 p0 = clamp(ivec2(i), ivec2(0), size - 1);
    ivec2 p1 = clamp(ivec2(i) + 1, ivec2(0), size - 1);
    vec4 c00 = lookup(p0);
    vec4 c10 = lookup(ivec2(p1.x, p0.y));
    vec4 c01 = lookup(ivec2(p0.x, p1.y));
    vec4 c11 = lookup(p1);
    colour = mix(mix(c00, c10, f.x), mix(c01, c11, f.x), f.y);
}
)";

// A widget's size in device pixels, rounded as the toolkit sizes the widget's own
// drawing surface: truncating here put the GL picture one device pixel off at
// fractional scale factors.
int devicePixels(int logical, qreal ratio) { return qRound(qreal(logical) * ratio); }

double monotonicSeconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Offset by a second: a time stamp of 0 means "none" to the shell.
    return 1.0 + double(clock.nsecsElapsed()) / 1e9;
}

// A shown picture's pixels through its palette, red, green, blue and 255 each.
void shownRGBA(const ShownPicture& picture, std::vector<uint8_t>& rgba) {
    rgba.resize(picture.pixels.size() * 4);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        for (size_t c = 0; c < 3; ++c) rgba[i * 4 + c] = picture.palette[size_t(picture.pixels[i]) * 3 + c];
        rgba[i * 4 + 3] = 255;
    }
}

class FramebufferView final : public QOpenGLWidget {
public:
    explicit FramebufferView(QWidget* parent) : QOpenGLWidget(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(320, 200);
        setMouseTracking(true);
    }
    ~FramebufferView() override {
        makeCurrent();
        program_.reset();
        if (gl_) {
            gl_->glDeleteTextures(1, &indexTexture_);
            gl_->glDeleteTextures(1, &paletteTexture_);
            gl_->glDeleteVertexArrays(1, &vertexArray_);
        }
        doneCurrent();
    }

    bool correctAspect = true;
    std::function<void(double)> onDisplayTick;
    std::function<void(const PlatformKey&)> onKey;
    std::function<void(std::optional<int>, std::optional<int>, PointerPhase)> onPointer;
    std::function<void()> onMouseMoved;

    // The picture's layout in the view's own (logical) coordinates.
    PictureLayout layout() const { return PictureLayout(width(), height(), correctAspect); }

    // The frame, or its high-resolution twin with the frame's palette.
    void present(const Framebuffer& frame, const HiResFrame* hiRes = nullptr) {
        if (hiRes) {
            shown_.pixels.assign(hiRes->pixels.begin(), hiRes->pixels.end());
            shown_.width = hiRes->width();
            shown_.height = hiRes->height();
        } else {
            shown_.pixels.assign(frame.pixels.begin(), frame.pixels.end());
            shown_.width = Framebuffer::width;
            shown_.height = Framebuffer::height;
        }
        shown_.palette = frame.palette;
        if (hiRes) shownRGBA(shown_, rgba_);
        else FrameRGBA::convert(frame, rgba_);
        hasPicture_ = true;
        uploadPending_ = true;
        update();
    }
    bool hasPicture() const { return hasPicture_; }
    const ShownPicture& shown() const { return shown_; }

    void startLink() {
        if (linkMade_) return;
        linkMade_ = true;
        connect(this, &QOpenGLWidget::frameSwapped, this, [this] { frameSwapped(); });
    }
    void setLinkPaused(bool paused) {
        linkPaused_ = paused;
        if (!paused && linkMade_) update();
    }

protected:
    void initializeGL() override {
        gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context());
        const QSurfaceFormat format = context()->format();
        const bool core33 = format.majorVersion() > 3 || (format.majorVersion() == 3 && format.minorVersion() >= 3);
        if (!gl_ || !core33 || !gl_->initializeOpenGLFunctions()) {
            fallBack("OpenGL 3.3 is not available");
            return;
        }
        program_ = std::make_unique<QOpenGLShaderProgram>();
        if (!program_->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexSource) ||
            !program_->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentSource) || !program_->link()) {
            fallBack("the picture shader does not build: " + program_->log().toStdString());
            return;
        }
        gl_->glGenVertexArrays(1, &vertexArray_);
        gl_->glGenTextures(1, &indexTexture_);
        gl_->glBindTexture(GL_TEXTURE_2D, indexTexture_);
        setNearest();
        textureWidth_ = Framebuffer::width;
        textureHeight_ = Framebuffer::height;
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8UI, textureWidth_, textureHeight_, 0, GL_RED_INTEGER,
                          GL_UNSIGNED_BYTE, nullptr);
        gl_->glGenTextures(1, &paletteTexture_);
        gl_->glBindTexture(GL_TEXTURE_2D, paletteTexture_);
        setNearest();
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 256, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        uploadPending_ = hasPicture_;
    }

    void keyPressEvent(QKeyEvent* event) override { key(event, true); }
    void keyReleaseEvent(QKeyEvent* event) override { key(event, false); }
    // Tab is a game key, not a focus move.
    bool focusNextPrevChild(bool) override { return false; }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (onMouseMoved) onMouseMoved();
        pointer(event, PointerPhase::move);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) pointer(event, PointerPhase::down);
        else if (event->button() == Qt::RightButton) pointer(event, PointerPhase::rightDown);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) pointer(event, PointerPhase::up);
    }

    void paintGL() override {
        const qreal ratio = devicePixelRatioF();
        const int w = devicePixels(width(), ratio);
        const int h = devicePixels(height(), ratio);
        if (fallback_) {
            paintFallback();
            return;
        }
        gl_->glViewport(0, 0, w, h);
        gl_->glClearColor(0, 0, 0, 1);
        gl_->glClear(GL_COLOR_BUFFER_BIT);
        if (!hasPicture_) return;
        if (uploadPending_) upload();
        const PaletteShader::Layout l = PaletteShader::layout(w, h, correctAspect);
        if (l.scale <= 0) return;
        const float gx = float(l.pictureWidth() / w);
        const float gy = float(l.pictureHeight() / h);
        program_->bind();
        program_->setUniformValue("rect", -gx, -gy, gx, gy);
        // Screen pixels per texel: a high-resolution picture has s texels per game pixel.
        const double texels = double(shown_.width) / Framebuffer::width;
        program_->setUniformValue("ratio", float(l.scale / texels), float(l.aspect * l.scale / texels));
        program_->setUniformValue("indices", 0);
        program_->setUniformValue("palette", 1);
        gl_->glActiveTexture(GL_TEXTURE0);
        gl_->glBindTexture(GL_TEXTURE_2D, indexTexture_);
        gl_->glActiveTexture(GL_TEXTURE1);
        gl_->glBindTexture(GL_TEXTURE_2D, paletteTexture_);
        gl_->glBindVertexArray(vertexArray_);
        gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl_->glBindVertexArray(0);
        gl_->glActiveTexture(GL_TEXTURE0);
        program_->release();
    }

private:
    void key(QKeyEvent* event, bool press) {
        if (!onKey) return;
        PlatformKey k;
        k.nativeScanCode = event->nativeScanCode();
        k.press = press;
        k.autoRepeat = event->isAutoRepeat();
        k.menuModifier = event->modifiers().testFlag(Qt::MetaModifier);
        onKey(k);
    }
    void pointer(QMouseEvent* event, PointerPhase phase) {
        if (!onPointer) return;
        const QPointF p = event->position();
        const auto g = layout().gamePoint(p.x(), p.y());
        onPointer(g ? std::optional<int>(g->x) : std::nullopt, g ? std::optional<int>(g->y) : std::nullopt, phase);
    }

    void setNearest() {
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    void upload() {
        uploadPending_ = false;
        gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl_->glBindTexture(GL_TEXTURE_2D, indexTexture_);
        if (shown_.width != textureWidth_ || shown_.height != textureHeight_) {
            // The picture's scale changed: the index texture takes its size.
            textureWidth_ = shown_.width;
            textureHeight_ = shown_.height;
            gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8UI, textureWidth_, textureHeight_, 0, GL_RED_INTEGER,
                              GL_UNSIGNED_BYTE, nullptr);
        }
        gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, shown_.width, shown_.height, GL_RED_INTEGER, GL_UNSIGNED_BYTE,
                             shown_.pixels.data());
        float palette[256 * 4];
        for (size_t i = 0; i < 256; ++i) {
            for (size_t c = 0; c < 3; ++c) palette[i * 4 + c] = float(shown_.palette[i * 3 + c]) / 255.0f;
            palette[i * 4 + 3] = 1.0f;
        }
        gl_->glBindTexture(GL_TEXTURE_2D, paletteTexture_);
        gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_FLOAT, palette);
    }

    void fallBack(const std::string& why) {
        std::fprintf(stderr, "quorvane: %s; the picture is drawn without the shader\n", why.c_str());
        fallback_ = true;
        gl_ = nullptr;
        program_.reset();
    }

    // The RGBA frame scaled to the picture's place with nearest sampling, black around.
    void paintFallback() {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!hasPicture_) return;
        const PaletteShader::Layout l = PaletteShader::layout(width(), height(), correctAspect);
        const QRectF target((width() - l.pictureWidth()) / 2, (height() - l.pictureHeight()) / 2, l.pictureWidth(),
                            l.pictureHeight());
        const QImage image(rgba_.data(), shown_.width, shown_.height, QImage::Format_RGBA8888);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, image);
    }

    void frameSwapped() {
        if (linkPaused_) return;
        if (onDisplayTick) onDisplayTick(monotonicSeconds());
        // The next frame at the display's pace; never faster than 240 a second where the
        // swap does not wait for the display.
        const double elapsed = monotonicSeconds() - lastFrame_;
        lastFrame_ = monotonicSeconds();
        const int wait = elapsed >= 1.0 / 240 ? 0 : int((1.0 / 240 - elapsed) * 1000);
        QTimer::singleShot(wait, this, [this] {
            if (!linkPaused_) update();
        });
    }

    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    GLuint indexTexture_ = 0;
    GLuint paletteTexture_ = 0;
    GLuint vertexArray_ = 0;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    bool fallback_ = false;
    ShownPicture shown_;
    std::vector<uint8_t> rgba_;
    bool hasPicture_ = false;
    bool uploadPending_ = false;
    bool linkMade_ = false;
    bool linkPaused_ = true;
    double lastFrame_ = 0;
};

class MainWindow final : public QMainWindow, public ShellWindow {
public:
    explicit MainWindow(SettingsStore& store) : store_(store) {
        resize(960, 720);
        setWindowTitle("Quorvane");
        pages_ = new QStackedWidget(this);
        view_ = new FramebufferView(pages_);
        pages_->addWidget(view_);
        pages_->addWidget(makeEmptyPanel());
        setCentralWidget(pages_);
        if (const auto aspect = store_.object("CorrectAspect")) view_->correctAspect = store_.boolean("CorrectAspect");
        // The minimum is the picture's own area's, below the menu bar.
        const WindowShape shape = WindowShape::of(view_->correctAspect);
        pages_->setMinimumSize(shape.minWidth, shape.minHeight);
        if (const auto geometry = store_.string("MainWindow")) {
            restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*geometry)));
        }
    }

    void attach(std::shared_ptr<AppShell> shell) {
        shell_ = shell;
        view_->onDisplayTick = [this](double stamp) {
            if (const auto s = shell_.lock()) s->displayTick(stamp);
        };
        view_->onKey = [this](const PlatformKey& key) {
            if (const auto s = shell_.lock()) s->shellInput().handleKey(key);
        };
        view_->onPointer = [this](std::optional<int> x, std::optional<int> y, PointerPhase phase) {
            if (const auto s = shell_.lock()) s->shellInput().handlePointer(x, y, phase);
        };
        view_->onMouseMoved = [this] {
            if (const auto s = shell_.lock()) s->shellInput().mouseMoved();
        };
        buildMenu();
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (const auto s = shell_.lock()) s->setActive(state == Qt::ApplicationActive);
        });
        // The menus' checks and enabled states follow the shell several times a second,
        // so shortcuts of disabled items never fire.
        auto* refresh = new QTimer(this);
        connect(refresh, &QTimer::timeout, this, [this] { refreshMenus(); });
        refresh->start(200);
        // The picture's own area is 960 x 720 at first, below the menu bar; a stored
        // geometry wins, in the shape of the current setting.
        if (!store_.string("MainWindow")) resize(960, 720 + menuBar()->sizeHint().height());
    }

    // ShellWindow.
    void showEmptyState(const std::optional<std::string>& problem) override {
        problem_->setText(QString::fromStdString(problem.value_or("")));
        // A label without text has no height for a width (-1), which is no size to fix:
        // it stays hidden at the height it had.
        if (const int height = problem_->heightForWidth(problem_->width()); height >= 0) problem_->setFixedHeight(height);
        problem_->setVisible(problem.has_value());
        pages_->setCurrentIndex(1);
    }
    void showView() override {
        pages_->setCurrentIndex(0);
        view_->setFocus();
    }
    std::string title() const override { return windowTitle().toStdString(); }
    void setTitle(const std::string& title) override { setWindowTitle(QString::fromStdString(title)); }
    void showAlert(const HostAlert& alert) override {
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(alert.message),
                                    QString::fromStdString(alert.message), QMessageBox::Ok, this);
        box->setInformativeText(QString::fromStdString(alert.info));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Never two sheets on the window: a second alert is application-modal.
        if (QApplication::activeModalWidget()) {
            box->setWindowModality(Qt::ApplicationModal);
            box->exec();
        } else {
            box->setWindowModality(Qt::WindowModal);
            box->open();
        }
    }
    void showNotice(const HostAlert& alert, std::function<void()> done) override {
        auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(alert.message),
                                    QString::fromStdString(alert.message), QMessageBox::Ok, this);
        box->setInformativeText(QString::fromStdString(alert.info));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        connect(box, &QMessageBox::finished, this, [done] { done(); });
        box->open();
    }
    void beep() override { QApplication::beep(); }
    void queue(std::function<void()> work) override {
        QMetaObject::invokeMethod(this, [work] { work(); }, Qt::QueuedConnection);
    }
    void after(double seconds, std::function<void()> work) override {
        QTimer::singleShot(int(seconds * 1000), this, [work] { work(); });
    }
    void present(const Framebuffer& frame) override { view_->present(frame); }
    void presentHiRes(const Framebuffer& frame, const HiResFrame& hiRes) override { view_->present(frame, &hiRes); }
    int drawableWidth() const override { return devicePixels(view_->width(), view_->devicePixelRatioF()); }
    int drawableHeight() const override { return devicePixels(view_->height(), view_->devicePixelRatioF()); }
    void setCorrectAspect(bool on) override {
        view_->correctAspect = on;
        view_->update();
        applyShape();
        if (const auto s = shell_.lock()) s->redrawGame();
    }

    // PointerSurface: the picture view's coordinates stand for the window's.
    bool windowIsKey() const override { return isActiveWindow(); }
    WindowPoint pointerPosition() const override {
        const QPoint p = view_->mapFromGlobal(QCursor::pos());
        return {double(p.x()), double(p.y())};
    }
    std::optional<InputRouter::Point> gamePoint(WindowPoint w) const override {
        const auto g = view_->layout().gamePoint(w.x, w.y);
        if (!g) return std::nullopt;
        return InputRouter::Point{g->x, g->y};
    }
    std::optional<WindowPoint> windowPoint(InputRouter::Point game) const override {
        const auto v = view_->layout().windowPoint(game.x, game.y);
        if (!v) return std::nullopt;
        return WindowPoint{v->x, v->y};
    }
    WindowPoint warpMouse(WindowPoint to) override {
        const QPoint target(int(std::floor(to.x)), int(std::floor(to.y)));
        QCursor::setPos(view_->mapToGlobal(target));
        return {double(target.x()), double(target.y())};
    }
    void setPointerHidden(bool hidden) override {
        if (hidden) view_->setCursor(Qt::BlankCursor);
        else view_->unsetCursor();
    }
    std::optional<std::map<uint16_t, bool>> modifiersDown() const override {
        const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
        return ShellInput::modifiersDown(m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                                         m.testFlag(Qt::AltModifier));
    }
    bool correctAspect() const override { return view_->correctAspect; }
    bool fullScreen() const override { return isFullScreen(); }
    bool writeShot(const std::string& path, bool ofWindow) override {
        if (!view_->hasPicture()) return false;
        const auto png = ofWindow ? PaletteShader::encodePNG(grabView())
                                  : PaletteShader::framePNG(view_->shown(), view_->correctAspect);
        if (!png) return false;
        try {
            writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    void startDisplayLink() override { view_->startLink(); }
    void setDisplayLinkPaused(bool paused) override { view_->setLinkPaused(paused); }
    void quit(int code) override {
        exitCode_ = code;
        close();
        QApplication::exit(code);
    }
    [[noreturn]] void crash(const std::string& reason) override {
        std::fprintf(stderr, "quorvane: ending abnormally: %s\n", reason.c_str());
        std::fflush(stderr);
        std::abort();
    }
    double now() const override { return monotonicSeconds(); }
    void askDialog(const ShellDialog& dialog, std::function<void(int, const std::string&)> done) override {
        openShellDialog(this, dialog, std::move(done));
    }
    void chooseFile(const FileChoice& choice,
                    std::function<void(const std::optional<std::filesystem::path>&)> done) override {
        openFileChoice(this, choice, std::move(done));
    }
    // The desktop's file manager cannot be asked to select a file through Qt: it shows
    // the folder holding it.
    void reveal(const std::filesystem::path& file) override {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
    }

    int exitCode() const { return exitCode_; }

    // The controller's own name of a button, for the controls window (set once the
    // controller reader exists); where saves are kept, as the help page names it.
    std::function<std::string(PadButton)> padLabel;
    std::string savesFolder;

protected:
    // The picture's area keeps its shape as the user resizes the window: once the
    // toolkit has laid out the new size, the side changed less follows the other.
    void resizeEvent(QResizeEvent* event) override {
        QMainWindow::resizeEvent(event);
        if (!shaped_ || shapePending_) return;
        shapePending_ = true;
        QTimer::singleShot(0, this, [this] {
            shapePending_ = false;
            keepShape();
        });
    }

    // The first shape once the window is shown and laid out.
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        if (shaped_) return;
        QTimer::singleShot(0, this, [this] {
            if (shaped_) return;
            shaped_ = true;
            applyShape();
        });
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            if (const auto s = shell_.lock()) s->setMinimized(isMinimized());
            // Full screen is the picture alone; its shortcuts stay the window's.
            menuBar()->setVisible(!isFullScreen());
            refreshMenus();
        }
        noteFocus(event);
        QMainWindow::changeEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (controlsWindow_) controlsWindow_->close();
        if (helpWindow_) helpWindow_->close();
        store_.set(SettingsValue(saveGeometry().toBase64().toStdString()), "MainWindow");
        if (const auto s = shell_.lock()) s->windowWillClose();
        event->accept();
    }
    void noteFocus(QEvent* event) {
        if (event->type() == QEvent::ActivationChange && !isActiveWindow())
            if (const auto s = shell_.lock()) s->shellInput().focusLost();
    }

private:
    // The picture view as drawn, in device pixels.
    PaletteShader::Image grabView() {
        const QImage grabbed = view_->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
        PaletteShader::Image image;
        image.width = grabbed.width();
        image.height = grabbed.height();
        image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
        for (int y = 0; y < image.height; ++y) {
            std::memcpy(&image.rgba[size_t(y) * size_t(image.width) * 4], grabbed.constScanLine(y),
                        size_t(image.width) * 4);
        }
        return image;
    }

    // Whether the window's size is its own to choose: not in full screen or maximised.
    bool sizeIsFree() const { return !isFullScreen() && !isMaximized() && !isMinimized(); }

    // The window's picture area takes the shape of the aspect setting: its minimum, and
    // outside full screen its height for its width, the top edge staying in place.
    void applyShape() {
        const WindowShape shape = WindowShape::of(view_->correctAspect);
        pages_->setMinimumSize(shape.minWidth, shape.minHeight);
        const std::pair<int, int> now{pages_->width(), pages_->height()};
        if (!sizeIsFree()) {
            shapedContent_ = now;
            return;
        }
        resizeContent(shape.fit(now, now));
    }

    // After a resize: the content's new size, brought back to the shape. A size the
    // window system gave in answer to our own request is taken as it is, so that a
    // window manager that insists on another size is never argued with.
    void keepShape() {
        const std::pair<int, int> now{pages_->width(), pages_->height()};
        if (requestedContent_) {
            requestedContent_.reset();
            shapedContent_ = now;
            return;
        }
        if (now == shapedContent_ || !sizeIsFree()) {
            shapedContent_ = now;
            return;
        }
        resizeContent(WindowShape::of(view_->correctAspect).fit(shapedContent_, now));
    }

    void resizeContent(std::pair<int, int> content) {
        const std::pair<int, int> now{pages_->width(), pages_->height()};
        shapedContent_ = content;
        if (content == now) return;
        requestedContent_ = content;
        resize(width() + content.first - now.first, height() + content.second - now.second);
    }

    // The menu bar from the shell's table. The shell's menu modifier is Super (Meta).
    void buildMenu() {
        if (const auto s = shell_.lock()) s->applyStoredMenuState();
        std::map<std::string, QMenu*> menus;
        std::map<std::pair<std::string, std::string>, QMenu*> submenus;
        for (const std::string& title : ShellMenus::menuOrder()) {
            menus[title] = menuBar()->addMenu(QString::fromStdString(title));
            connect(menus[title], &QMenu::aboutToShow, this, [this] { refreshMenus(); });
        }
        for (const MenuItem& item : menus_.items()) {
            QMenu*& menu = menus[item.menu];
            if (!menu) menu = menuBar()->addMenu(QString::fromStdString(item.menu));
            QMenu* into = menu;
            if (!item.submenu.empty()) {
                QMenu*& sub = submenus[{item.menu, item.submenu}];
                if (!sub) sub = menu->addMenu(QString::fromStdString(item.submenu));
                into = sub;
            }
            if (item.separator()) {
                into->addSeparator();
                continue;
            }
            QAction* action = into->addAction(QString::fromStdString(item.title));
            action->setCheckable(item.checkable);
            action->setVisible(!item.hidden);
            action->setMenuRole(QAction::NoRole);
            if (const auto shortcut = keySequence(item)) {
                QList<QKeySequence> keys{*shortcut};
                if (const std::string second = ShellMenus::secondKey(item); !second.empty())
                    keys.push_back(QKeySequence(QString::fromStdString(second)));
                action->setShortcuts(keys);
            }
            // Also the window's own, so that its shortcut works while the menu bar is
            // hidden in full screen.
            addAction(action);
            connect(action, &QAction::triggered, this, [this, item] { perform(item); });
            actions_.emplace_back(action, item);
        }
        refreshMenus();
    }

    static std::optional<QKeySequence> keySequence(const MenuItem& item) {
        if (item.key.empty()) return std::nullopt;
        int key = 0;
        if (item.key == "Space") key = Qt::Key_Space;
        else if (item.key == "Left") key = Qt::Key_Left;
        else if (item.key == "Right") key = Qt::Key_Right;
        else key = QKeySequence(QString::fromStdString(item.key))[0].key();
        int mods = 0;
        if (item.modifiers & MenuItem::command) mods |= Qt::META;
        if (item.modifiers & MenuItem::option) mods |= Qt::ALT;
        if (item.modifiers & MenuItem::control) mods |= Qt::CTRL;
        return QKeySequence(key | mods);
    }

    void refreshMenus() {
        const auto s = shell_.lock();
        if (!s) return;
        const MenuState state = s->menuState();
        for (auto& [action, item] : actions_) {
            action->setEnabled(ShellMenus::enabled(item, state));
            if (item.checkable) action->setChecked(ShellMenus::checked(item, state));
            action->setVisible(ShellMenus::visible(item, state));
            // The shortcut after a tab, in the names the help uses; the toolkit shows it
            // in place of its own name for the key sequence.
            const std::string label = ShellMenus::shortcutLabel(item);
            const QString title =
                QString::fromStdString(ShellMenus::title(item, state) + (label.empty() ? "" : "\t" + label));
            if (action->text() != title) action->setText(title);
        }
    }

    // The shell's commands, else the window's own.
    void perform(const MenuItem& item) {
        const auto s = shell_.lock();
        if (!s) return;
        if (!s->perform(item)) {
            const std::string& a = item.action;
            if (a == "terminate" || a == "performClose") close();
            else if (a == "openGameFolder") chooseFolder();
            else if (a == "hide" || a == "performMiniaturize") showMinimized();
            else if (a == "performZoom") isMaximized() ? showNormal() : showMaximized();
            else if (a == "arrangeInFront") {
                raise();
                activateWindow();
            } else if (a == "toggleFullScreen") isFullScreen() ? showNormal() : showFullScreen();
            else if (a == "saveFrame") saveFrame(*s);
            else if (a == "showSettings") showControls(*s);
            else if (a == "showHelp") showHelp(*s);
            else if (a == "showAbout") showAboutPanel(this, AboutPanel::make(aboutVersion(), BuildInfo::buildDetail()));
        }
        refreshMenus();
    }


    // The about panel's application version: the version the build compiled in, if any.
    static std::optional<std::string> aboutVersion() {
        const auto info = BuildInfo::program();
        return info ? info->shortVersion : std::nullopt;
    }

    // The current keyboard layout's text for a key, read again each time a window that
    // names keys is shown, so a layout switched meanwhile counts.
    KeyNames::Layout keyboardLayout() {
        keyboardLayout_.reset();
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
            keyboardLayout_ = KeyboardLayout::fromX11(x11->connection());
        if (!keyboardLayout_) keyboardLayout_ = KeyboardLayout::fromNames("");
        return [this](uint16_t keyCode) -> std::optional<std::string> {
            return keyboardLayout_ ? keyboardLayout_->print(keyCode) : std::nullopt;
        };
    }

    // "Settings…" and "Keyboard Controls…": the one controls window, made on first use
    // from the shell's bindings; the game stays suspended while it is open.
    void showControls(AppShell& shell) {
        if (!controlsWindow_) {
            ControlsWindow::Hooks hooks;
            hooks.layout = keyboardLayout();
            hooks.padLabel = [this](PadButton b) { return padLabel ? padLabel(b) : std::string(quorvane::title(b)); };
            hooks.closed = [this] {
                QTimer::singleShot(0, this, [this] {
                    if (const auto s = shell_.lock()) s->setSettingsOpen(false);
                });
            };
            controlsWindow_ = std::make_unique<ControlsWindow>(shell.controls(), store_, std::move(hooks));
        }
        keyboardLayout();
        shell.setSettingsOpen(true);
        controlsWindow_->present();
    }

    void showHelp(AppShell& shell) {
        if (!helpWindow_) helpWindow_ = std::make_unique<HelpWindow>(store_);
        helpWindow_->show(HelpPage::page(shell.input()->bindings(), keyboardLayout(), savesFolder));
    }

    // The settings key of the folder a frame was last saved to.
    static constexpr const char* saveFrameFolderKey = "SaveFrameFolder";

    void saveFrame(AppShell& shell) {
        if (!view_->hasPicture()) return;
        const QString name = QString::fromStdString(shell.frameFileName(QDateTime::currentSecsSinceEpoch()));
        // In the folder a frame was last saved to, else the user's pictures folder, never
        // the folder the program happened to start in.
        QString folder = QString::fromStdString(store_.string(saveFrameFolderKey).value_or(""));
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
        auto* dialog = new QFileDialog(this, "Save Frame as PNG", QDir(folder).filePath(name), "PNG image (*.png)");
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix("png");
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
            if (path.isEmpty()) return;
            store_.set(SettingsValue(QFileInfo(path).absolutePath().toStdString()), saveFrameFolderKey);
            if (!writeShot(path.toStdString(), false)) {
                auto* box = new QMessageBox(QMessageBox::Critical, "The frame could not be saved.",
                                            "The frame could not be saved.", QMessageBox::Ok, this);
                box->setInformativeText("Writing " + path + " failed.");
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(Qt::WindowModal);
                box->open();
            }
        });
        dialog->open();
    }

    QWidget* makeEmptyPanel() {
        auto* outer = new QWidget(pages_);
        auto* layout = new QVBoxLayout(outer);
        layout->addStretch();
        auto* heading = new QLabel("Choose your Quorvane game folder", outer);
        QFont font = heading->font();
        font.setPointSizeF(font.pointSizeF() * 1.6);
        heading->setFont(font);
        auto* detail =
            new QLabel("The folder that contains QUORVANE.EXE and ROOMS. Game data is never bundled with the app.", outer);
        detail->setEnabled(false);
        problem_ = new QLabel(outer);
        problem_->setWordWrap(true);
        // A fixed width lets the layout give the wrapped text all the lines it needs.
        problem_->setFixedWidth(520);
        problem_->setAlignment(Qt::AlignCenter);
        problem_->hide();
        auto* button = new QPushButton("Open Game Folder…", outer);
        button->setDefault(true);
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this] { chooseFolder(); });
        for (QWidget* w : {static_cast<QWidget*>(heading), static_cast<QWidget*>(detail),
                           static_cast<QWidget*>(problem_), static_cast<QWidget*>(button)}) {
            layout->addWidget(w, 0, Qt::AlignHCenter);
            layout->addSpacing(12);
        }
        layout->addStretch();
        return outer;
    }

    void chooseFolder() {
        auto* dialog = new QFileDialog(this, "Choose your Quorvane game folder, the one that contains QUORVANE.EXE and ROOMS.");
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, "Choose");
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& chosen) {
            if (const auto s = shell_.lock()) {
                s->openChosenFolder(chosen.isEmpty() ? std::nullopt
                                                     : std::optional<std::filesystem::path>(chosen.toStdString()));
            }
        });
        dialog->open();
    }

    SettingsStore& store_;
    QStackedWidget* pages_ = nullptr;
    FramebufferView* view_ = nullptr;
    QLabel* problem_ = nullptr;
    std::weak_ptr<AppShell> shell_;
    ShellMenus menus_;
    std::unique_ptr<ControlsWindow> controlsWindow_;
    std::unique_ptr<HelpWindow> helpWindow_;
    std::unique_ptr<KeyboardLayout> keyboardLayout_;
    std::vector<std::pair<QAction*, MenuItem>> actions_;
    int exitCode_ = 0;
    // The picture area's size in the current shape, a size asked of the window system
    // and not yet answered, and a shape check waiting for the layout.
    std::pair<int, int> shapedContent_{0, 0};
    std::optional<std::pair<int, int>> requestedContent_;
    bool shapePending_ = false;
    bool shaped_ = false;
};

// The shell from its window to the end of its event loop; every object of the run is
// gone when it returns.
int runShell(int argc, char** argv, const std::optional<std::string>& folderArgument) {
    // SIGTERM, SIGINT and SIGHUP end the program as Quit does, from the event loop.
    const int quitSignals = QuitSignals::install();
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapInterval(1);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvane");
    // The installed desktop entry and icon ("quorvane"), for the task bar and Wayland.
    QGuiApplication::setDesktopFileName("quorvane");
    QApplication::setWindowIcon(QIcon::fromTheme("quorvane"));

    const HostPaths paths = HostPaths::linuxForThisProcess();
    // The system keeps no crash reports for the program: it writes its own.
    CrashNote::install(paths.crashes(), BuildInfo::buildStamp());
    // Every sound and key action too, only when asked for (QUORVANE_LOG_DEBUG).
    auto log = std::make_shared<SyslogHostLog>(stderr, std::getenv("QUORVANE_LOG_DEBUG") != nullptr);
    FileSettingsStore store(paths.settingsFile(), [log](const std::string& category, const std::string& message) {
        log->error(category, message);
    });
    MainWindow window(store);
    auto environment = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    startSDL();
    SDLAudioOptions audioOptions;
    audioOptions.soundFont = store.string("SoundFont").value_or("/usr/share/sounds/sf2/default-GM.sf2");
    audioOptions.audioTap = environment("QUORVANE_AUDIO_TAP");
    audioOptions.musicTap = environment("QUORVANE_MUSIC_TAP");
    audioOptions.tapSeconds = AudioTap::seconds(environment("QUORVANE_AUDIO_TAP_SECONDS"));
    auto midi = std::make_shared<MIDIOutput>();
    auto sound = std::make_shared<SoundOutput>(midi, log, [&](AudioScheduler& scheduler) {
        return makeSDLAudioDevice(scheduler, midi, audioOptions, log);
    });
    // High-resolution art: the one-time offer after a session starts reaches the art
    // builds made just below.
    ArtBuildSheet* art = nullptr;
    AppShell::Seams seams;
    seams.offerArtBuild = [&art] {
        if (art) art->builds().offerArtBuild();
    };
    auto shell = std::make_shared<AppShell>(window, store, environment, paths, log, sound, std::move(seams));
    ArtBuildSheet artSheet(window, store, paths.hiRes(), shell, log, environment);
    art = &artSheet;
    window.attach(shell);
    // Game controllers, polled 60 times a second; the same poll notices audio devices
    // that go away or come back.
    SDLControllers controllers;
    GamepadInput gamepad(controllers);
    window.padLabel = [&gamepad](PadButton button) { return gamepad.label(button); };
    window.savesFolder = paths.saves().string();
    if (const char* home = std::getenv("HOME"); home && *home && window.savesFolder.rfind(std::string(home) + "/", 0) == 0)
        window.savesFolder = "~" + window.savesFolder.substr(std::strlen(home));
    gamepad.onEvent = [&shell](const PadTracker::Event& e) { shell->shellInput().handlePad(e); };
    gamepad.onStick = [&shell](double x, double y) { shell->shellInput().movePointerWithPad(x, y); };
    controllers.onAudioDevice = [&window, &sound](bool) {
        window.queue([&sound] { sound->deviceChanged(); });
    };
    QTimer padTimer;
    QObject::connect(&padTimer, &QTimer::timeout, [&] {
        controllers.pump();
        gamepad.poll();
    });
    padTimer.start(1000 / 60);
    std::unique_ptr<QSocketNotifier> quitNotifier;
    if (quitSignals >= 0) {
        quitNotifier = std::make_unique<QSocketNotifier>(quitSignals, QSocketNotifier::Read);
        QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, [&] {
            QuitSignals::drain(quitSignals);
            quitNotifier->setEnabled(false);
            log->info("game", QuitSignals::name(QuitSignals::received()) + ": quitting");
            window.quit(0);
        });
    }
    window.show();
    shell->launch(folderArgument ? std::optional<std::filesystem::path>(*folderArgument) : std::nullopt);
    window.raise();
    window.activateWindow();
    const int code = app.exec();
    // The event loop ended as the program meant it to: the play log's clean exit.
    shell->willTerminate();
    return code != 0 ? code : window.exitCode();
}

}  // namespace

// Why no window can be opened, or the empty text when one can: the toolkit itself ends
// the process with a message about reinstalling when it finds no display. A platform
// named in QT_QPA_PLATFORM (such as "offscreen") and a Wayland session are left to it;
// an X display is tried before the toolkit starts.
std::string displayProblem() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("QT_QPA_PLATFORM") || set("WAYLAND_DISPLAY")) return {};
    if (!set("DISPLAY")) return "there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) return std::string("the display ") + std::getenv("DISPLAY") + " cannot be opened";
    return {};
}

int runWindowed(int argc, char** argv, const std::optional<std::string>& folderArgument) {
    if (const std::string problem = displayProblem(); !problem.empty()) {
        std::fprintf(stderr,
                     "quorvane: %s. To run the game without a window: quorvane --headless [GAME_FOLDER]\n",
                     problem.c_str());
        return 2;
    }
    const int code = runShell(argc, argv, folderArgument);
    // Ended cleanly on a quit signal: the process ends by that signal, as the shell or
    // session that sent it expects.
    QuitSignals::endAsSignalled();
    return code;
}

}  // namespace quorvane
