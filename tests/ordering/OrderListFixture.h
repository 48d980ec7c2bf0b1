/*
 * Prepares the environment for order list tests. It writes the dealer's locale.inf and a catalogue
 * file, loads the catalogue and installs a counting wait window. It then builds a TOrderList whose
 * picture opener never reads a file: any path containing "bad" yields an error entry, and every
 * other path reports a 3000 x 2000 picture. TearDown undoes the list and the wait window in
 * reverse order. Subclasses can override DealerKeys to add settings.
 */
#pragma once

// An order list over a small catalogue: prints in two surfaces, posters in a category with two
// sizes, a print with a digital height and free heights, products of other groups and a
// designed product.

#include "catalogue/UFormatSpecification.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "environment/UWaitWindow.h"
#include "ordering/UOrderList.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <memory>

namespace ovo::test {

// Aborted turns true once Steps reaches AbortAfter: with 2 it is true after the second Step, with
// 0 from the start, and with the default -1 never.
class TCountingWait : public TWaitWindow {
public:
    void Show() override { ++Shown; }
    void Hide() override {}
    void SetRange(int) override {}
    void SetProgress(int) override {}
    void Step() override { ++Steps; }
    bool Aborted() const override { return AbortAfter >= 0 && Steps >= AbortAfter; }
    void SetMode(TMode) override {}
    int Shown = 0;
    int Steps = 0;
    int AbortAfter = -1;
};

class OrderListFixture : public OvoTest {
protected:
    // Further "key=value" lines of the dealer's locale.inf.
    virtual QString DealerKeys() const { return QString(); }

    // DealerKeys is appended after a CRLF-terminated line, so extra keys land in the same SETTINGS
    // section.
    void SetUp() override
    {
        Env.WriteFile(
            QStringLiteral("program/locale.inf"),
            UnicodeFile(QStringLiteral("[SETTINGS]\r\nCS_MAXORDERPERPRINT=50\r\n") + DealerKeys()));
        Individualization(true);
        Env.WriteFile(
            QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
            "[1]\r\nid=10\r\nname=10 x 15 matt\r\nprice=0.3\r\nwidth=100\r\nheight=150\r\n"
            "group=1\r\nsurface=1\r\npgroup=1\r\n"
            "[2]\r\nid=11\r\nname=10 x 15 glanz\r\nprice=0.3\r\nwidth=100\r\nheight=150\r\n"
            "group=1\r\nsurface=2\r\npgroup=1\r\n"
            "[3]\r\nid=20\r\nname=Poster\r\nprice=9\r\nwidth=600\r\nheight=900\r\n"
            "group=2\r\nsurface=1\r\npgroup=1\r\nkat1=Poster\r\nkat2=60x90\r\n"
            "[4]\r\nid=21\r\nname=Poster\r\nprice=5\r\nwidth=400\r\nheight=600\r\n"
            "pgroup=1\r\nkat1=Poster\r\nkat2=40x60\r\n"
            "[5]\r\nid=30\r\nname=Tasse\r\nprice=12\r\nwidth=100\r\nheight=100\r\npgroup=7\r\n"
            "[6]\r\nid=40\r\nname=Kalender\r\nprice=15\r\nwidth=100\r\nheight=100\r\npgroup=8\r\n"
            "[7]\r\nid=50\r\nname=Fotobuch\r\nprice=20\r\nlayout=1\r\npgroup=1\r\n"
            "[8]\r\nid=60\r\nname=13 x 18 digital\r\nprice=0.5\r\nwidth=130\r\nheight=180\r\n"
            "height2=173\r\nminheight=150\r\nmaxheight=200\r\npgroup=1\r\n"
            "[COMPAT]\r\nCOMPAT0=1;8\r\n");
        // The catalogue is loaded only after both files above are in place.
        Catalogue().LoadCatalogue();
        SetWaitWindow(&Wait);
        // The opener returns one result per path in the given order, and counts calls rather than
        // pictures.
        List = std::make_unique<TOrderList>(Settings, [this](const QStringList& paths) {
            ++Batches;
            std::vector<TOpenedPicture> opened;
            for (const QString& path : paths) {
                if (path.contains(QLatin1String("bad")))
                    opened.push_back({QSize(), QImage(), QStringLiteral("not a picture")});
                else
                    opened.push_back({QSize(3000, 2000), QImage(), QString()});
            }
            return opened;
        });
        // "10" is the id of the first format, "10 x 15 matt".
        List->CurrentFormatKey = QStringLiteral("10");
    }
    void TearDown() override
    {
        // The list is destroyed while the wait window is still installed, the reverse of SetUp.
        List.reset();
        SetWaitWindow(nullptr);
    }

    // Files(3) gives /pictures/p0.jpg to /pictures/p2.jpg; with prefix "bad" every path makes the
    // opener report "not a picture".
    static QStringList Files(int count, const char* prefix = "p")
    {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << QStringLiteral("/pictures/%1%2.jpg").arg(QLatin1String(prefix)).arg(i);
        return files;
    }
    // The key must be a format id of the loaded catalogue, such as "20", because the result of
    // FindFormat is dereferenced directly.
    static int Ordered(const char* key)
    {
        return Catalogue().FindFormat(QLatin1String(key))->OrderedCount;
    }

    TSettings Settings;
    TCountingWait Wait;
    int Batches = 0;
    std::unique_ptr<TOrderList> List;
};

} // namespace ovo::test
