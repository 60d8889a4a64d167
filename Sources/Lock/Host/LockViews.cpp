#include "LockViews.h"

#include "Lock/Wallpapers.h"
#include "PlainLockView.h"
#include "Platform/Linux/Desktop/DesktopAppearance.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>

Q_LOGGING_CATEGORY(lcLockView, "com.tarnwick.quillmoth.lockview", QtInfoMsg)

namespace {
// Hands the blurred desktop pictures to the views: "image://wallpaper/<display>/<n>", where
// <display> is the percent-encoded display name and <n> changes with every new picture.
class WallpaperImages : public QQuickImageProvider
{
public:
    explicit WallpaperImages(Wallpapers &wallpapers)
        : QQuickImageProvider(QQuickImageProvider::Image), wallpapers_(&wallpapers)
    {}

    // Called on the main thread: the views load their backdrop synchronously.
    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        const QString screen = QUrl::fromPercentEncoding(id.section(u'/', 0, -2).toUtf8());
        QImage image = wallpapers_ ? wallpapers_->imageFor(screen) : QImage();
        if (size)
            *size = image.size();
        return image;
    }

private:
    QPointer<Wallpapers> wallpapers_;
};
} // namespace

LockViews::LockViews(const Shared &shared, QObject *parent) : QObject(parent), shared_(shared), logOnce_(lcLockView) {}

LockViews::~LockViews() = default;

QQmlEngine &LockViews::engine()
{
    if (!engine_) {
        engine_ = std::make_unique<QQmlEngine>();
        engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine_->addImageProvider(QStringLiteral("wallpaper"), new WallpaperImages(shared_.wallpapers));
    }
    return *engine_;
}

std::unique_ptr<LockContentView> LockViews::make(const LockDisplay &display, bool isKey)
{
    shared_.wallpapers.prepare();
    LockViewModel::Inputs inputs{.lock = shared_.lock,
                                 .sleep = shared_.sleep,
                                 .settings = shared_.settings,
                                 .clock = shared_.clock,
                                 .wallpapers = &shared_.wallpapers,
                                 .biometrics = shared_.biometrics,
                                 .screen = display.name,
                                 .userName = shared_.userName,
                                 .showsPrompt = isKey};
    auto model = std::make_unique<LockViewModel>(inputs);
    DesktopAppearance &look = shared_.appearance;
    model->setReduceMotion(look.reduceMotion());
    connect(&look, &DesktopAppearance::reduceMotionChanged, model.get(),
            [model = model.get(), &look] { model->setReduceMotion(look.reduceMotion()); });
    auto view = std::make_unique<QmlLockView>(engine(), std::move(model));
    if (view->loaded())
        return view;
    // Without its view the screen would be covered with no way to type the password.
    logOnce_.warn(QStringLiteral("fallback"), QStringLiteral("The lock view could not be loaded; showing a plain one"));
    return std::make_unique<PlainLockView>(shared_.lock, isKey);
}

QmlLockView::QmlLockView(QQmlEngine &engine, std::unique_ptr<LockViewModel> model) : model_(std::move(model))
{
    QElapsedTimer timer;
    timer.start();
    view_ = std::make_unique<QQuickView>(&engine, nullptr);
    view_->setTitle(QStringLiteral("Quillmoth Lock"));
    view_->setFlags(Qt::FramelessWindowHint);
    view_->setColor(Qt::black);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(model_.get())}});
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillmoth/LockView.qml")));
    if (view_->status() != QQuickView::Ready) {
        for (const auto &error : view_->errors())
            qCWarning(lcLockView).noquote() << error.toString();
    }
    qCDebug(lcLockView) << "lock view built in" << timer.elapsed() << "ms";
    // For measurements: the first frame on screen, and the first one whose backdrop is settled
    // (the picture, or the gradient when there is none).
    // Only while that logging is on, and only until both were seen: every later frame (the
    // breathing fingerprint draws 20 a second) skips this.
    if (!lcLockView().isDebugEnabled())
        return;
    frameWatch_ = QObject::connect(view_.get(), &QQuickWindow::frameSwapped, model_.get(), [this] {
        if (!firstFrame_) {
            firstFrame_ = true;
            qCDebug(lcLockView) << "lock view first frame";
        }
        if (model_->backdropState() != LockViewModel::BackdropState::Loading) {
            qCDebug(lcLockView).noquote()
                << "lock view first frame with the backdrop" << QVariant::fromValue(model_->backdropState()).toString();
            QObject::disconnect(frameWatch_);
        }
    });
}

QmlLockView::~QmlLockView()
{
    model_->disappear();
    // The window goes before the model its bindings read.
    view_.reset();
}

bool QmlLockView::loaded() const { return view_->status() == QQuickView::Ready && view_->rootObject(); }

QWindow *QmlLockView::window() { return view_.get(); }

void QmlLockView::showAt(const QRect &frame)
{
    view_->setGeometry(frame);
    view_->show();
    if (!appeared_) {
        appeared_ = true;
        model_->appear();
    }
}
