#pragma once

#include <QAbstractButton>
#include <QUrl>

namespace morrowlamp {

// A link that the keyboard reaches: in the Tab order, opened by Return or Space as well
// as by a click, drawn as a link (the palette's link colour, underlined, kept readable
// on the window), and a link to assistive technology, named by its text. Links inside
// a label's rich text are neither: Tab skips them, or reaches them unannounced.
class LinkButton : public QAbstractButton {
    Q_OBJECT

public:
    LinkButton(const QString& text, QUrl url, QWidget* parent = nullptr);

    const QUrl& url() const noexcept { return url_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QUrl url_;
};

} // namespace morrowlamp
