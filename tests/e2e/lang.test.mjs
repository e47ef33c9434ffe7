// The students' pages' language tables, without a browser: both languages say everything the
// pages show, and the pages show nothing that has no text.
//
//   node --test lang.test.mjs

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

const WEB = path.resolve(import.meta.dirname, '../../service/web');
const read = (name) => fs.readFileSync(path.join(WEB, name), 'utf8');
// The pages' scripts are modules for browsers, in a folder Node would read as CommonJS; a data:
// URL makes it read lang.js (which imports nothing) as the module it is.
const { TABLES, chooseLanguage } = await import(
  'data:text/javascript;base64,' + Buffer.from(read('lang.js')).toString('base64'));
const fields = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

// Keys named by the markup (data-text, data-placeholder, data-label, data-title) and by the
// scripts (a quoted word with a small letter in it; the sounds' names are no texts).
function usedKeys() {
  const keys = new Set();
  for (const page of ['student.html', 'room-code.html'])
    for (const m of read(page).matchAll(/data-(?:text|placeholder|label|title)="(\w+)"/g)) keys.add(m[1]);
  const sounds = ['NewMove', 'NewPosition', 'Checkmate', 'CheckmateSelf'];
  for (const script of ['student.js', 'room-code.js'])
    for (const m of read(script).matchAll(/'([A-Z][A-Za-z]*[a-z][A-Za-z]*)'/g))
      if (!sounds.includes(m[1])) keys.add(m[1]);
  keys.add('LanguageName'); // the switch names each language in its own words
  return keys;
}

test('English and Russian have the same keys, each with a text and the same fields', () => {
  assert.deepEqual(Object.keys(TABLES).sort(), ['en', 'ru']);
  assert.deepEqual(Object.keys(TABLES.ru).sort(), Object.keys(TABLES.en).sort());
  for (const key of Object.keys(TABLES.en)) {
    for (const code of ['en', 'ru']) assert.ok(TABLES[code][key].trim(), `${code} ${key} is empty`);
    assert.deepEqual(fields(TABLES.ru[key]), fields(TABLES.en[key]), `the fields of ${key}`);
  }
  // The Russian table is Russian, not a copy left untranslated.
  const same = Object.keys(TABLES.en).filter((k) => TABLES.ru[k] === TABLES.en[k]);
  assert.deepEqual(same, ['TypeMovePlaceholder']);
});

test('every text the pages name is in the tables, and every key is used', () => {
  const used = usedKeys();
  const missing = [...used].filter((k) => !(k in TABLES.en));
  assert.deepEqual(missing, []);
  const unused = Object.keys(TABLES.en).filter((k) => !used.has(k));
  assert.deepEqual(unused, []);
});

test('the language: the child\'s choice, then the browser\'s preferred ones, then English', () => {
  const cases = [
    [null, ['ru-RU', 'en-US'], 'ru'],
    [null, ['de-DE', 'RU', 'en'], 'ru'],
    [null, ['en-GB', 'ru'], 'en'],
    [null, ['uk-UA', 'de'], 'en'],
    [null, [], 'en'],
    [null, undefined, 'en'],
    ['en', ['ru-RU'], 'en'],
    ['ru', ['en-US'], 'ru'],
    ['xx', ['ru-RU'], 'ru'], // a damaged stored value is passed over
  ];
  for (const [stored, preferred, expected] of cases)
    assert.equal(chooseLanguage(stored, preferred), expected, `${stored} ${preferred}`);
});
