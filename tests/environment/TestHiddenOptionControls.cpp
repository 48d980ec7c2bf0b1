/*
 * Checks THiddenOptionList: a repeated number returns the existing option, one option binds
 * several boxes and is found by any of them, and a change is announced only after every bound box
 * shows it. Values are written when the list is destroyed and read back by a new list.
 */
#include "environment/UHiddenOptions.h"

#include "SettingsFixture.h"

#include <QCheckBox>

using namespace ovo;
using ovo::test::SettingsTest;

TEST_F(SettingsTest, HiddenOptionsBindPersistAndAnnounceOptionTwelve)
{
    QCheckBox first;
    QCheckBox second;
    bool boxesWereSet = false;
    int initCount = 0;
    {
        THiddenOptionList options;
        THiddenOption* twelve = options.AddOption(12, false);
        EXPECT_EQ(options.AddOption(12, true), twelve) << "one option per number";
        twelve->BindControl(&first);
        twelve->BindControl(&second);
        twelve->BindControl(&second);
        EXPECT_EQ(options.FindByControl(&second), twelve);
        QObject::connect(&options, &THiddenOptionList::InitRequested, [&] {
            ++initCount;
            boxesWereSet = first.isChecked() && second.isChecked();
        });
        // Setting an unchanged value announces nothing. InitRequested fired here for option 12,
        // while option 3 emitted Changed.
        twelve->SetValue(true);
        twelve->SetValue(true);
        EXPECT_EQ(initCount, 1) << "only a change announces";
        EXPECT_TRUE(boxesWereSet) << "after every bound box shows the value";

        THiddenOption* three = options.AddOption(3, false);
        int changes = 0;
        QObject::connect(&options, &THiddenOptionList::Changed, [&](int) { ++changes; });
        three->SetValue(true);
        EXPECT_EQ(initCount, 1);
        EXPECT_EQ(changes, 1);
    }
    // GetOption returns null for a number that was never added to this list.
    THiddenOptionList again;
    EXPECT_TRUE(again.AddOption(12, false)->Value()) << "written when the list went";
    EXPECT_TRUE(again.AddOption(3, false)->Value());
    EXPECT_FALSE(again.AddOption(4, false)->Value());
    EXPECT_EQ(again.GetOption(5), nullptr);
}
