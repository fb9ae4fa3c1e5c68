/*
 * Supplies the authorisation window's helpers that need no widgets: a fixed table of scopes and
 * descriptions, conversion between a space-separated scope string and one flag per table row, a
 * converter of ASCII digits and letters to other code points, and a size text for media files. The
 * row order of ScopeTable is the shared index space, so a flag's position means the same row in
 * both ScopesChecked and ScopesText.
 */
#include "AuthorizeTools.h"

#include <algorithm>

const std::vector<TScopeRow>& ScopeTable() {
    // Built once on first call and shared afterwards; inserting or reordering rows changes what
    // every flag index means.
    static const std::vector<TScopeRow> table = {
        {QStringLiteral("tweet.read"),
         QStringLiteral("All the Tweets you can view, including Tweets from protected accounts.")},
        {QStringLiteral("tweet.write"), QStringLiteral("Tweet and Retweet for you.")},
        {QStringLiteral("tweet.moderate.write"), QStringLiteral("Hide and unhide replies to your Tweets.")},
        {QStringLiteral("users.email"), QStringLiteral("Email from an authenticated user.")},
        {QStringLiteral("users.read"),
         QStringLiteral("Any account you can view, including protected accounts.")},
        {QStringLiteral("follows.read"), QStringLiteral("People who follow you and people who you follow.")},
        {QStringLiteral("follows.write"), QStringLiteral("Follow and unfollow people for you.")},
        {QStringLiteral("offline.access"),
         QStringLiteral("Stay connected to your account until you revoke access.")},
        {QStringLiteral("space.read"), QStringLiteral("All the Spaces you can view.")},
        {QStringLiteral("mute.read"), QStringLiteral("Accounts you’ve muted.")},
        {QStringLiteral("mute.write"), QStringLiteral("Mute and unmute accounts for you.")},
        {QStringLiteral("like.read"), QStringLiteral("Tweets you’ve liked and likes you can view.")},
        {QStringLiteral("like.write"), QStringLiteral("Like and un-like Tweets for you.")},
        {QStringLiteral("list.read"),
         QStringLiteral("Lists, list members, and list followers of lists you’ve created or are a member of, "
                        "including private lists.")},
        {QStringLiteral("list.write"), QStringLiteral("Create and manage Lists for you.")},
        {QStringLiteral("block.read"), QStringLiteral("Accounts you’ve blocked.")},
        {QStringLiteral("block.write"), QStringLiteral("Block and unblock accounts for you.")},
        {QStringLiteral("bookmark.read"),
         QStringLiteral("Get Bookmarked Tweets from an authenticated user.")},
        {QStringLiteral("bookmark.write"), QStringLiteral("Bookmark and remove Bookmarks from Tweets.")},
        {QStringLiteral("media.write"), QStringLiteral("Upload media.")},
    };
    return table;
}

std::vector<bool> ScopesChecked(const QString& Scopes) {
    // Splitting on single spaces leaves empty parts for repeated spaces, and these match no row;
    // unknown scopes are ignored and duplicates set their row once. Example: "Tweet.Read
    // users.read" checks rows 0 and 4.
    const QStringList words = Scopes.split(QLatin1Char(' '));
    std::vector<bool> checked;
    for (const TScopeRow& row : ScopeTable())
        checked.push_back(words.contains(row.Scope, Qt::CaseInsensitive));
    return checked;
}

QString ScopesText(const std::vector<bool>& Checked) {
    QStringList words;
    const auto& table = ScopeTable();
    // Stops at the shorter of the table and Checked, so extra flags are ignored and missing ones
    // count as unchecked; no flag set gives an empty string.
    for (std::size_t i = 0; i < table.size() && i < Checked.size(); ++i)
        if (Checked[i]) words.append(table[i].Scope);
    return words.join(QLatin1Char(' ')).trimmed();
}

QString BoldText(const QString& Text) {
    QString out;
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        char32_t bold = 0;
        // Each range is offset from its first character, so 'A' becomes 0x1D5D4 and 'C' becomes
        // 0x1D5D6; these code points lie above U+FFFF, so fromUcs4 yields two UTF-16 units each.
        if (u >= u'0' && u <= u'9')
            bold = 0x1D7EC + (u - u'0');
        else if (u >= u'A' && u <= u'Z')
            bold = 0x1D5D4 + (u - u'A');
        else if (u >= u'a' && u <= u'z')
            bold = 0x1D5EE + (u - u'a');
        if (bold)
            out += QString::fromUcs4(&bold, 1);
        else
            out += c;
    }
    return out;
}

QString FileSizeText(qint64 Bytes) {
    const qint64 n = std::max<qint64>(0, Bytes);
    // Sizes from 1048576 bytes up are shown in megabytes: 1048576 gives "1.0MB", 1048575 gives
    // "1024.0KB", and a negative size is clamped to "0.0KB".
    if (n > 1048575)
        return QString::number(static_cast<double>(n) / 1048576.0, 'f', 1) + QStringLiteral("MB");
    return QString::number(static_cast<double>(n) / 1024.0, 'f', 1) + QStringLiteral("KB");
}
