/*
 * Builds a "did you mean" message for a command line the parser refused. explainUnknownWord
 * replays argv over the CLI11 App tree, following subcommands as they match. At the first option
 * or command word that the tree does not know at that place, it gathers the names valid there and
 * asks nearest for the closest one. nearest scores each candidate with editDistance, eases the
 * score for prefixes, and keeps a candidate only within a tolerance that grows with the length of
 * the typed word. path spells out the chain of subcommands for the message.
 */
#include "cli/usage.h"

#include <algorithm>
#include <vector>

namespace qmr::cli {

size_t editDistance(const std::string& a, const std::string& b)
{
    // d[i][j] holds the edits between the first i characters of a and the first j of b. Row 0 and
    // column 0 are pure insertions or deletions.
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of two neighbours costs one edit, so "ab" to "ba" is 1 rather than 2
            // replacements.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

std::string nearest(const std::string& typed, const std::vector<std::string>& known)
{
    std::string best;
    size_t bestDistance = SIZE_MAX;
    for (const std::string& k : known) {
        size_t dist = editDistance(typed, k);
        // A word typed short ("inf" for "info") counts as one edit.
        const std::string bare = typed.substr(typed.find_first_not_of('-') == std::string::npos ? 0 : typed.find_first_not_of('-'));
        // Example: "--ver" against "--verbose" has distance 4, but it is a prefix, so it scores 1.
        // Counting without dashes keeps a one-letter option such as "-v" from matching by prefix.
        if (bare.size() >= 2 && k.size() > typed.size() && k.compare(0, typed.size(), typed) == 0) dist = std::min<size_t>(dist, 1);
        // The strict comparison keeps the earliest of several equally near words.
        if (dist < bestDistance) bestDistance = dist, best = k;
    }
    // Example: 5 typed characters allow 1 edit and 9 allow 3. So "--ver" at a score of 1 still
    // yields "--verbose".
    const size_t allowed = std::max<size_t>(1, typed.size() / 3);
    return bestDistance <= allowed ? best : std::string();
}

namespace {

std::string path(const CLI::App* a)
{
    std::string p;
    // Each ancestor's name goes in front, so the result reads from the root's name down to a.
    for (; a; a = a->get_parent()) p = a->get_name() + (p.empty() ? "" : " " + p);
    return p;
}

}  // namespace

std::string explainUnknownWord(CLI::App& root, int argc, char** argv)
{
    CLI::App* cur = &root;
    for (int i = 1; i < argc; ++i) {
        const std::string t = argv[i];
        // Everything after "--" is positional, so nothing further is checked.
        if (t == "--") break;
        if (t.size() > 1 && t[0] == '-') {
            const std::string name = t.substr(0, t.find('='));
            const CLI::Option* o = nullptr;
            // Options of parent commands are accepted under a subcommand, so the lookup climbs the
            // parent chain.
            for (CLI::App* a = cur; a && !o; a = a->get_parent()) o = a->get_option_no_throw(name);
            if (!o && !cur->get_allow_extras()) {
                std::vector<std::string> known;
                for (CLI::App* a = cur; a; a = a->get_parent())
                    for (const CLI::Option* opt : a->get_options()) {
                        for (const std::string& l : opt->get_lnames()) known.push_back("--" + l);
                        for (const std::string& s : opt->get_snames()) known.push_back("-" + s);
                    }
                const std::string n = nearest(name, known);
                return "unknown option \"" + name + "\" for \"" + path(cur) + "\"" +
                       (n.empty() ? std::string() : "; did you mean \"" + n + "\"?");
            }
            // An option that needs a value and was not written with "=" consumes the next
            // argument. Otherwise that value would be taken for a command word.
            if (o && t.find('=') == std::string::npos && o->get_expected_min() > 0) ++i;  // its value
            continue;
        }
        const std::vector<CLI::App*> subs = cur->get_subcommands([](CLI::App*) { return true; });
        // In a command without subcommands a bare word is a positional value, not an unknown
        // command.
        if (subs.empty()) continue;  // a value of the command
        CLI::App* next = nullptr;
        for (CLI::App* s : subs)
            if (s->check_name(t)) next = s;
        if (next) {
            cur = next;
            continue;
        }
        std::vector<std::string> known;
        for (CLI::App* s : subs) known.push_back(s->get_name());
        const std::string n = nearest(t, known);
        return "unknown command \"" + t + "\" for \"" + path(cur) + "\"" +
               (n.empty() ? std::string() : "; did you mean \"" + n + "\"?");
    }
    return {};
}

}  // namespace qmr::cli
