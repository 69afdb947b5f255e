// qmr completion bash|zsh: shell completion written from the parser itself,
// so that every command and option it offers is one qmr takes.
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "cli/commands.h"

namespace qmr::cli {

namespace {

struct Level {
    std::vector<std::string> commands, options;
};

// Every command path ("" for qmr itself, "set send" ...) with what may follow it.
std::map<std::string, Level> levels(CLI::App& root)
{
    std::map<std::string, Level> out;
    std::function<void(CLI::App*, const std::string&)> walk = [&](CLI::App* a, const std::string& path) {
        Level& l = out[path];
        for (CLI::App* s : a->get_subcommands([](CLI::App*) { return true; })) {
            l.commands.push_back(s->get_name());
            walk(s, path.empty() ? s->get_name() : path + " " + s->get_name());
        }
        for (const CLI::Option* o : a->get_options())
            for (const std::string& n : o->get_lnames()) l.options.push_back("--" + n);
    };
    walk(&root, "");
    return out;
}

// The words once each, in their order.
std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    std::vector<std::string> seen;
    for (const std::string& w : v) {
        if (std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
        seen.push_back(w);
        s += (s.empty() ? "" : " ") + w;
    }
    return s;
}

// The body both shells share: the command path of the words typed so far
// (options and their values skipped), then what may follow it, assigned
// with open and close ("words=\"" "\"" in bash, "choices=(" ")" in zsh).
std::string pathAndChoices(const std::map<std::string, Level>& table, const char* open, const char* close)
{
    std::ostringstream o;
    o << "        [[ $w == -* ]] && continue\n"
         "        case \"${cmdpath:+$cmdpath }$w\" in\n";
    for (const auto& [path, l] : table)
        if (!path.empty()) o << "            \"" << path << "\") cmdpath=\"" << path << "\" ;;\n";
    o << "        esac\n"
         "    done\n"
         "    case \"$cmdpath\" in\n";
    for (const auto& [path, l] : table) {
        std::vector<std::string> w = l.commands;
        w.insert(w.end(), l.options.begin(), l.options.end());
        if (!path.empty()) w.insert(w.end(), table.at("").options.begin(), table.at("").options.end());
        o << "        \"" << path << "\") " << open << joined(w) << close << " ;;\n";
    }
    o << "    esac\n";
    return o.str();
}

std::string bash(CLI::App& root)
{
    return "# bash completion for qmr (written by qmr completion bash)\n"
           "_qmr()\n{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} cmdpath=\"\" w i words\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        w=${COMP_WORDS[i]}\n" +
           pathAndChoices(levels(root), "words=\"", "\"") +
           "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
           "    [[ ${#COMPREPLY[@]} -eq 0 ]] && COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -F _qmr qmr\n";
}

std::string zsh(CLI::App& root)
{
    return "#compdef qmr\n# zsh completion for qmr (written by qmr completion zsh)\n"
           "_qmr() {\n"
           "    local cmdpath=\"\" w\n"
           "    local -a choices\n"
           "    for w in ${words[2,CURRENT-1]}; do\n" +
           pathAndChoices(levels(root), "choices=(", ")") +
           "    compadd -a choices\n"
           "    _files\n"
           "}\n"
           "_qmr \"$@\"\n";
}

}  // namespace

void addCompletionCommand(Commands& c)
{
    auto shell = std::make_shared<std::string>();
    CLI::App* cmd = c.app.add_subcommand("completion", "print the shell completion script: bash or zsh");
    cmd->add_option("SHELL", *shell, "bash or zsh")->required()->check(CLI::IsMember({"bash", "zsh"}));
    cmd->callback([&c, shell] {
        c.choosePlain("completion", [&c, shell](Reporter& out) {
            out.raw(*shell == "bash" ? bash(c.app) : zsh(c.app));
            return kExitOk;
        });
    });
}

}  // namespace qmr::cli
