#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The layering check itself: it passes on a copy of the real tree and fails
on each kind of fault planted in such a copy."""

import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import check_architecture  # noqa: E402


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.fresh_tree()

    def fresh_tree(self):
        self.root = tempfile.mkdtemp(prefix="qorvex-arch-")
        self.addCleanup(shutil.rmtree, self.root)
        for name in ("ARCHITECTURE.md", ".clang-format"):
            shutil.copy(os.path.join(REPO, name), self.root)
        for top in check_architecture.CODE_ROOTS:
            shutil.copytree(os.path.join(REPO, top), os.path.join(self.root, top),
                            ignore=shutil.ignore_patterns("corpus", "__pycache__"))

    def append(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "a", encoding="utf-8") as f:
            f.write(text)

    def test_the_copied_tree_passes(self):
        self.assertEqual(check_architecture.check_layers(self.root), [])

    def test_planted_faults_fail(self):
        cases = [
            ("a text rule includes the executor",
             [("src/components/text/CellText.h", '#include "execution/StatementExecutor.h"\n')],
             "src/components/text/CellText.h:"),
            ("the program's files include the SQL reader",
             [("src/components/files/IniFile.h", '#include "components/sql/SqlLexer.h"\n')],
             "src/components/files/IniFile.h:"),
            ("the SQL reader includes the program's files",
             [("src/components/sql/SqlText.h", '#include "components/files/AppPaths.h"\n')],
             "src/components/sql/SqlText.h:"),
            ("a SQL rule includes a widget",
             [("src/components/sql/SqlSlips.cpp", '#include <QWidget>\n')],
             "src/components/sql/SqlSlips.cpp:"),
            ("the exercise rules include a Widgets header by module",
             [("src/exercises/rules/ExerciseRules.cpp", '#include <QtWidgets/QLabel>\n')],
             "src/exercises/rules/ExerciseRules.cpp:"),
            ("the exercise rules include their checker above them",
             [("src/exercises/rules/ExerciseRules.h", '#include "exercises/ExerciseChecker.h"\n')],
             "src/exercises/rules/ExerciseRules.h:"),
            ("the class's rules include a widget of the message seam",
             [("src/classroom/rules/AttemptOutbox.h", '#include "components/widgets/MessageService.h"\n')],
             "src/classroom/rules/AttemptOutbox.h:"),
            ("the class's rules include a Widgets header",
             [("src/classroom/rules/ClassScript.cpp", '#include <QWidget>\n')],
             "src/classroom/rules/ClassScript.cpp:"),
            ("the class's rules link Widgets through a library",
             [("src/classroom/rules/CMakeLists.txt",
               'target_link_libraries(qorvex_classroom_rules PUBLIC qorvex_widgets)\n')],
             "qorvex_classroom_rules links Qt6::Widgets"),
            ("the exercise feature includes the class's record of verdicts",
             [("src/exercises/Exercises.cpp", '#include "classroom/AttemptLog.h"\n')],
             "src/exercises/Exercises.cpp:"),
            ("a test of the class's rules reaches the window fixture",
             [("tests/classroom/rules/test_class_script.cpp", '#include "support/ProgramFixture.h"\n')],
             "tests/classroom/rules/test_class_script.cpp:"),
            ("a test of the class's rules reaches the exercise feature",
             [("tests/classroom/rules/test_attemptoutbox.cpp", '#include "exercises/ExerciseChecker.h"\n')],
             "tests/classroom/rules/test_attemptoutbox.cpp:"),
            ("the steps include the exercise feature",
             [("src/steps/QuerySteps.cpp", '#include "exercises/ExerciseBoard.h"\n')],
             "src/steps/QuerySteps.cpp:"),
            ("the exercise feature includes the steps",
             [("src/exercises/ExerciseBoard.cpp", '#include "steps/ExecutionSteps.h"\n')],
             "src/exercises/ExerciseBoard.cpp:"),
            ("the running of a statement includes the exercises",
             [("src/execution/StatementExecutor.cpp", '#include "exercises/ExerciseChecker.h"\n')],
             "src/execution/StatementExecutor.cpp:"),
            ("a rule library links Widgets in its CMake file",
             [("src/components/files/CMakeLists.txt", 'target_link_libraries(qorvex_files PUBLIC Qt6::Widgets)\n')],
             "qorvex_files links Qt6::Widgets"),
            ("a rule library links a library that links Widgets",
             [("src/components/sql/CMakeLists.txt", 'target_link_libraries(qorvex_sql PUBLIC qorvex_grid)\n')],
             "qorvex_sql links Qt6::Widgets"),
            ("the data layer includes the grid, beside it",
             [("src/components/data/RecordSet.h", '#include "components/grid/GridModel.h"\n')],
             "src/components/data/RecordSet.h:"),
            ("the database's schema reader includes the page that shows it",
             [("src/components/schema/DatabaseSchema.h", '#include "schema/SchemaBrowser.h"\n')],
             "src/components/schema/DatabaseSchema.h:"),
            ("the database's schema reader includes a widget",
             [("src/components/schema/DatabaseSchema.cpp", '#include <QWidget>\n')],
             "src/components/schema/DatabaseSchema.cpp:"),
            ("the database's schema reader links the grid",
             [("src/components/schema/CMakeLists.txt", 'target_link_libraries(qorvex_dbschema PUBLIC qorvex_grid)\n')],
             "qorvex_dbschema links Qt6::Widgets"),
            ("a test of the schema reader reaches the window fixture",
             [("tests/components/schema/test_database_schema.cpp", '#include "support/ProgramFixture.h"\n')],
             "tests/components/schema/test_database_schema.cpp:"),
            ("a subsystem includes the application",
             [("src/viewer/ExampleSheet.cpp", '#include "app/MainWindow.h"\n')],
             "src/viewer/ExampleSheet.cpp:"),
            ("a program file includes a test helper",
             [("src/components/text/CellText.cpp", '#include "support/TestDb.h"\n')],
             "a program file includes tests/support/TestDb.h"),
            ("a folder the table does not know",
             [("src/extra/Thing.h", "#pragma once\n")],
             "src/extra/Thing.h: its folder is not in the table"),
            ("a component test reaches the window fixture",
             [("tests/components/text/test_celltext.cpp", '#include "support/ProgramFixture.h"\n')],
             "tests/components/text/test_celltext.cpp:"),
            ("a test of the SQL reader reaches the data layer",
             [("tests/components/sql/test_sqllexer.cpp", '#include "components/data/RecordSet.h"\n')],
             "tests/components/sql/test_sqllexer.cpp:"),
            ("a course tool reaches the exercise feature",
             [("tools/CourseSource.cpp", '#include "exercises/ExerciseChecker.h"\n')],
             "tools/CourseSource.cpp:"),
            ("a fuzz target reaches the grid",
             [("fuzz/FuzzSupport.h", '#include "components/grid/GridModel.h"\n')],
             "fuzz/FuzzSupport.h:"),
            ("two test folders include each other",
             [("tests/support/Loop.h", '#pragma once\n#include "reliability/ReliabilityChecks.h"\n'),
              ("tests/reliability/ReliabilityChecks.h", '#include "support/Loop.h"\n')],
             "include each other in a circle"),
        ]
        for name, plants, expected in cases:
            with self.subTest(name):
                self.fresh_tree()
                for path, text in plants:
                    self.append(path, text)
                faults = check_architecture.check_layers(self.root)
                self.assertTrue(any(expected in fault for fault in faults), f"{name}: {faults}")

    def test_a_table_that_links_upward_fails(self):
        path = os.path.join(self.root, "ARCHITECTURE.md")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        row = "| `src/components/text` | `qorvex_text` | Qt Core |"
        self.assertIn(row, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(row, "| `src/components/text` | `qorvex_text` | schema, Qt Core |"))
        faults = check_architecture.check_layers(self.root)
        self.assertTrue(any("reaches itself" in fault for fault in faults), faults)

    def test_a_link_by_a_shared_last_part_names_no_folder(self):
        # Two folders end in "rules": a bare "rules" must not quietly mean one of them.
        path = os.path.join(self.root, "ARCHITECTURE.md")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        row = "catalogue, files, execution, exercises/rules |"
        self.assertIn(row, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(row, "catalogue, files, execution, rules |"))
        faults = check_architecture.check_layers(self.root)
        self.assertTrue(any("src/exercises includes src/exercises/rules/" in fault for fault in faults), faults)

    @unittest.skipIf(shutil.which("clang-format") is None, "clang-format is not installed")
    def test_format_check_finds_an_unformatted_file(self):
        self.assertEqual(check_architecture.check_format(self.root, shutil.which("clang-format")), [])
        self.append("tools/Catalogue.h", "int  badly ( ) ;\n")
        self.assertNotEqual(check_architecture.check_format(self.root, shutil.which("clang-format")), [])


if __name__ == "__main__":
    unittest.main()
